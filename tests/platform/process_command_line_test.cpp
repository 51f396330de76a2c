/*
 * Tests split_command_line and quote_for_command_line on GBK-encoded Text. Fixed cases cover the
 * Windows quoting and backslash rules and bytes that GBK decoding reads as characters of their
 * own. Round trips put a quoted value between "prog" and "after", and it must come back as exactly
 * the middle argument. split_utf8 lets cases be written in UTF-8 by converting each line to GBK
 * and each argument back.
 */
#include "process_command_line.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codepage.h"
#include "hostile_text.h"

namespace {

std::vector<std::string> split_utf8(const std::string& line) {
    std::vector<std::string> result;
    for (const Text& argument : split_command_line(utf8_to_gbk(line))) {
        result.push_back(gbk_to_utf8(argument));
    }
    return result;
}

// Backslashes count only before a quote. Two per pair become one, and an odd one left over makes
// the quote literal: "a\\" gives a\, and "a\\\"b" gives a\"b. Inside quotes, "" gives one literal
// quote, and a quote may open partway through an argument, as in file:"x y".
TEST(SplitCommandLine, FollowsTheWindowsRules) {
    struct Case {
        std::string line;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {R"("/opt/my dir/mpv" --title "预览 窗口" x)",
         {"/opt/my dir/mpv", "--title", "预览 窗口", "x"}},
        {R"(p "")", {"p", ""}},
        {R"(p a\b c\\d)", {"p", R"(a\b)", R"(c\\d)"}},
        {R"(p \"x\")", {"p", R"("x")"}},
        {R"(p "a\\" b)", {"p", R"(a\)", "b"}},
        {R"(p "a\\\"b")", {"p", R"(a\"b)"}},
        {R"(p "a""b" c)", {"p", R"(a"b)", "c"}},
        {R"(p file:"x y")", {"p", "file:x y"}},
        {"p \"line\r\nbreak\"", {"p", "line\r\nbreak"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(split_utf8(c.line), c.arguments) << c.line;
    }
}

// TextList::at counts from 1. With three arguments, at(2) is the one after "p", and it must end
// with the whole two-byte character.
TEST(SplitCommandLine, NeverTakesASecondByteForABackslash) {
    // 0x5C is the second byte of many GBK characters, such as 0x95 0x5C.
    const Text line(std::string("p \"a\x95\\\" b"));
    const TextList arguments = split_command_line(line);
    ASSERT_EQ(arguments.count(), 3);
    EXPECT_EQ(arguments.at(2), Text(std::string("a\x95\\")));
}

TEST(SplitCommandLine, SplitsAtTheCharactersTheDecoderReads) {
    struct Case {
        std::string gbk_line;
        std::vector<std::string> arguments;
    };
    // "€" (0x80) is a character of one byte; a lead byte before a byte that cannot be a
    // second byte reads as "?" on its own. Neither hides the quote or blank after it.
    const std::vector<Case> cases = {
        {"p \"\x80\" b", {"p", "€", "b"}},   {"p \x80\"a b\"", {"p", "€a b"}},
        {"p \"\x81\" b", {"p", "?", "b"}},   {"p \xFE b", {"p", "?", "b"}},
        {"p \"a\xFF\" b", {"p", "a?", "b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments;
        for (const Text& argument : split_command_line(Text(c.gbk_line))) {
            arguments.push_back(gbk_to_utf8(argument));
        }
        EXPECT_EQ(arguments, c.arguments) << testing::PrintToString(Text(c.gbk_line));
    }
}

TEST(QuoteForCommandLine, EveryValueReadsBackAsOneArgument) {
    const std::vector<std::string> values = {
        "",
        "plain",
        "two words",
        R"(quote " inside)",
        R"(ends with backslash\)",
        R"(ends with two\\)",
        R"(backslash before quote\")",
        "$(touch x); `id` & | > <",
        "line\r\nbreak",
        "中文 路径\\直播.mp4",
        R"(""")",
    };
    std::vector<Text> gbk_values;
    // Five more slots for the raw byte strings added below.
    gbk_values.reserve(values.size() + 5);
    for (const std::string& value : values) {
        gbk_values.push_back(utf8_to_gbk(value));
    }
    // Bytes that the decoder reads as characters of their own.
    for (const char* raw : {"\x80\" b", "\x80\\", "\x81\" b", "\xFE", "a\xFF\" \\"}) {
        gbk_values.emplace_back(raw);
    }
    for (const Text& gbk : gbk_values) {
        // The quoted value is placed between quotes with words on both sides. Three arguments
        // prove the quoting closed where it should, and at(3) being "after" proves nothing leaked
        // past it.
        const Text line =
            text_literal(R"(prog ")") + quote_for_command_line(gbk) + text_literal(R"(" after)");
        const TextList arguments = split_command_line(line);
        ASSERT_EQ(arguments.count(), 3) << testing::PrintToString(gbk);
        // Both sides are compared after decoding, because lone lead bytes come back as the "?"
        // they decode to rather than as the same bytes.
        EXPECT_EQ(gbk_to_utf8(arguments.at(2)), gbk_to_utf8(gbk)) << testing::PrintToString(gbk);
        EXPECT_EQ(arguments.at(3), text_literal("after")) << testing::PrintToString(gbk);
    }
}

TEST(QuoteForCommandLine, RandomValuesReadBackAsTheDecoderReadsThem) {
    // A fresh seed each run; SCOPED_TRACE prints it so a failure can be repeated.
    const unsigned int seed = std::random_device()();
    SCOPED_TRACE("seed " + std::to_string(seed));
    for (const Text& value : random_hostile_texts(seed, 5000)) {
        const Text line = Text("prog \"") + quote_for_command_line(value) + Text("\" after");
        const TextList arguments = split_command_line(line);
        ASSERT_EQ(arguments.count(), 3) << testing::PrintToString(value);
        EXPECT_EQ(gbk_to_utf8(arguments.at(2)), gbk_to_utf8(value))
            << testing::PrintToString(value);
    }
}

}  // namespace
