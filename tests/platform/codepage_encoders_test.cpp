// encode_all counts a text, then writes it into a buffer of the counted size. A decoder that
// hands over other code points the second time (one that kept state across its reset, say)
// must fail the conversion, never write past the buffer or leave part of it unwritten.
// encode_within does the same up to a bound, and reads nothing past it.

#include "codepage_encoders.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(EncodeAll, ASecondPassThatComesToAnotherCountFails) {
    struct Row {
        const char* what;
        std::u32string first;
        std::u32string second;
        std::optional<std::string> utf8;
    };
    const std::vector<Row> rows = {
        {"the same twice", U"a\u4E2D", U"a\u4E2D", "a\xE4\xB8\xAD"},
        {"one unit more", U"ab", U"abc", std::nullopt},
        {"far more", std::u32string(100, U'a'), std::u32string(100, U'\u4E2D'), std::nullopt},
        {"fewer", U"abc", U"a", std::nullopt},
        {"nothing", U"abc", U"", std::nullopt},
    };
    for (const Row& row : rows) {
        int pass = 0;
        const auto walk = [&](auto each) {
            for (const char32_t c : pass++ == 0 ? row.first : row.second) {
                each(c);
            }
        };
        EXPECT_EQ(encode_all<std::string>(walk, Utf8Encoder()), row.utf8) << row.what;
        pass = 0;
        const auto within = encode_within<std::string>(walk, Utf8Encoder(), 1000);
        EXPECT_EQ(within.has_value(), row.utf8.has_value()) << row.what;
        if (within && row.utf8) {
            EXPECT_EQ(within->text, *row.utf8) << row.what;
        }
    }
}

// A text held to a bound stops before the first code point that would take it past the bound,
// never in the middle of one, and both walks stop there: what lies beyond is neither counted
// nor made, however long the input.
TEST(EncodeWithin, TheWalkStopsBeforeTheCodePointThatWouldPassTheBound) {
    struct Row {
        const char* what;
        std::u32string text;
        std::size_t max_units;
        std::string utf8;
        bool cut_short;
        std::size_t handed;  // code points handed to the encoder in each walk
    };
    const std::vector<Row> rows = {
        {"within", U"a\u4E2D", 5, "a\xE4\xB8\xAD", false, 2},
        {"exactly the bound", U"a\u4E2D", 4, "a\xE4\xB8\xAD", false, 2},
        {"a character is never split", U"a\u4E2D", 3, "a", true, 2},
        {"nothing fits", U"\u4E2D", 2, "", true, 1},
        {"an empty text in no room", U"", 0, "", false, 0},
        {"a long text stops at once", std::u32string(std::size_t{1} << 20, U'a'), 10,
         std::string(10, 'a'), true, 11},
    };
    for (const Row& row : rows) {
        std::vector<std::size_t> handed;
        const auto walk = [&](auto each) {
            handed.push_back(0);
            for (const char32_t c : row.text) {
                ++handed.back();
                if (!each(c)) {
                    return;
                }
            }
        };
        const auto encoded = encode_within<std::string>(walk, Utf8Encoder(), row.max_units);
        ASSERT_TRUE(encoded.has_value()) << row.what;
        EXPECT_EQ(encoded->text.size(), row.utf8.size()) << row.what;
        EXPECT_TRUE(encoded->text == row.utf8) << row.what;
        EXPECT_EQ(encoded->cut_short, row.cut_short) << row.what;
        EXPECT_EQ(handed, std::vector<std::size_t>(2, row.handed)) << row.what;
    }
}

}  // namespace
