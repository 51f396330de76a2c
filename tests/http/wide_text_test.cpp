/*
 * Tests conversion between code-page Text and little-endian two-byte wide Bytes. ansi_to_wide
 * appends one zero unit unless told to drop it, and wide_bytes_size gives that byte count as a
 * size_t. wide_to_ansi stops at the first zero unit, and the data accessors differ on empty
 * values.
 */
#include "wide_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "text_printer.h"

namespace {

// Takes a string_view so rows can pass explicit lengths and keep embedded zero bytes.
Bytes raw(std::string_view bytes) {
    return Bytes(std::string(bytes));
}

TEST(WideText, AnsiToWideEndsWithOneZeroUnit) {
    EXPECT_EQ(ansi_to_wide(Text("abc")), raw(std::string_view("a\0b\0c\0\0\0", 8)));
    EXPECT_EQ(ansi_to_wide(Text("abc"), true), raw(std::string_view("a\0b\0c\0", 6)));
    // The pair D6 D0 is one unit, U+4E2D, stored low byte first as 2D 4E.
    EXPECT_EQ(ansi_to_wide(Text("\xD6\xD0")), raw(std::string_view("\x2D\x4E\0\0", 4)));
    EXPECT_EQ(ansi_to_wide(text_literal("开始")), raw(std::string_view("\x00\x5F\xCB\x59\0\0", 6)));
    // Empty text gives empty Bytes with no zero unit and a null data pointer, whatever the flag.
    EXPECT_EQ(ansi_to_wide(Text()), Bytes());
    EXPECT_EQ(ansi_to_wide(Text(), true), Bytes());
    EXPECT_EQ(bytes_data(ansi_to_wide(Text())), nullptr);
}

TEST(WideText, SizeOfTheWideTextHoldsTextsBeyondAnInt) {
    // Each unit is two bytes, plus two for the terminator. So gi-2 units give 2*gi-2 bytes, just
    // under 2^31, while gi-1 units reach 2*gi, past any int.
    constexpr std::size_t gi = std::size_t{1} << 30;
    const struct {
        std::size_t units;
        bool drop_terminator;
        std::size_t bytes;
    } rows[] = {
        {3, false, 8},
        {3, true, 6},
        {gi - 2, false, (2 * gi) - 2},  // the largest that an int holds
        {gi - 1, false, 2 * gi},
        {gi - 1, true, (2 * gi) - 2},
        {gi, true, 2 * gi},
        {4 * gi, false, (8 * gi) + 2},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(wide_bytes_size(row.units, row.drop_terminator), row.bytes) << row.units;
    }
}

struct WideRow {
    std::string_view wide;
    const char* text;
};

TEST(WideText, WideToAnsiStopsAtTheFirstZeroUnit) {
    const std::vector<WideRow> rows = {
        {std::string_view("a\0b\0", 4), "ab"},
        {std::string_view("a\0b\0\0\0", 6), "ab"},
        {std::string_view("a\0\0\0b\0", 6), "a"},
        {std::string_view("-N"), "\xD6\xD0"},  // 2D 4E, U+4E2D
        {std::string_view("a\0b", 3), "a"},    // an odd last byte takes no part
        {std::string_view("a", 1), ""},
        {std::string_view(), ""},
        {std::string_view("\x00\x24", 2), "?"},  // U+2400 is not in the code page
    };
    for (const WideRow& row : rows) {
        EXPECT_EQ(wide_to_ansi(raw(row.wide)), Text(row.text)) << row.text;
    }
}

TEST(WideText, DataAddresses) {
    const Text text("ab");
    EXPECT_EQ(std::string_view(text_data(text)), "ab");
    EXPECT_EQ(text_data(Text())[0], '\0');
    const Bytes bytes = raw(std::string_view("\0x", 2));
    ASSERT_NE(bytes_data(bytes), nullptr);
    EXPECT_EQ(std::string_view(bytes_data(bytes), 2), std::string_view("\0x", 2));
    EXPECT_EQ(bytes_data(Bytes()), nullptr);
}

}  // namespace
