// encode_all counts a text, then writes it into a buffer of the counted size. A decoder that
// hands over other code points the second time (one that kept state across its reset, say)
// must fail the conversion, never write past the buffer or leave part of it unwritten.

#include "codepage_encoders.h"

#include <gtest/gtest.h>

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
    }
}

}  // namespace
