#include "process_command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"

namespace {

std::vector<std::string> split_utf8(const std::string& line) {
    std::vector<std::string> result;
    for (const Text& argument : split_command_line(utf8_to_gbk(line))) {
        result.push_back(gbk_to_utf8(argument));
    }
    return result;
}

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

TEST(SplitCommandLine, NeverTakesASecondByteForABackslash) {
    // 0x5C is the second byte of many GBK characters, such as 0x95 0x5C.
    const Text line(std::string("p \"a\x95\\\" b"));
    const TextList arguments = split_command_line(line);
    ASSERT_EQ(arguments.count(), 3);
    EXPECT_EQ(arguments.at(2), Text(std::string("a\x95\\")));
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
    for (const std::string& value : values) {
        const Text gbk = utf8_to_gbk(value);
        const Text line =
            text_literal(R"(prog ")") + quote_for_command_line(gbk) + text_literal(R"(" after)");
        const TextList arguments = split_command_line(line);
        ASSERT_EQ(arguments.count(), 3) << value;
        EXPECT_EQ(arguments.at(2), gbk) << value;
        EXPECT_EQ(arguments.at(3), text_literal("after")) << value;
    }
}

}  // namespace
