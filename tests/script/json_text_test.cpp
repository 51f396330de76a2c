/*
 * Checks is_json_object_text, which admits only a strict JSON object, with whitespace around it
 * and GBK bytes inside its strings allowed. It turns away everything else an eval would run: other
 * top-level values, trailing code, single quotes, bare keys, trailing commas, comments, calls and
 * unterminated strings.
 */
#include "json_text.h"

#include <gtest/gtest.h>

#include "text.h"

namespace {

TEST(JsonText, OnlyAStrictJsonTextWithAnObjectOnTopPasses) {
    const struct {
        const char* text;
        bool passes;
    } cases[] = {
        {R"({"data":{"videoUrl":"https:\/\/a.example\/1.m3u8"}})", true},
        {" \r\n{}\t\n", true},
        {"\x7b\"\xd6\xb1\xb2\xa5\":\"\xd6\xd0\xce\xc4\"}", true},  // GBK member and value
        {"", false},
        {"   ", false},
        {"[{}]", false},
        {R"x("alert(1)")x", false},  // a string that eval would run as code
        {"while(1);", false},
        {"null", false},
        {"12", false},
        {"{}{}", false},
        {"{}; alert(1)", false},
        {R"({"a":1}) + alert(1) + ({)", false},
        {R"({'a':1})", false},
        {R"({a:1})", false},
        {R"({"a":1,})", false},
        {R"({"a":1} // note)", false},
        {R"({"a":alert(1)})", false},
        {R"({"a":"unterminated})", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_json_object_text(Text(c.text)), c.passes) << c.text;
    }
}

}  // namespace
