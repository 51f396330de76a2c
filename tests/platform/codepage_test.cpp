#include "codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text_printer.h"

namespace {

struct Utf16Row {
    const char* gbk;
    std::u16string utf16;
};

TEST(Codepage, Gbk936AndUtf16) {
    const std::vector<Utf16Row> rows = {
        {"abc", u"abc"},     {"\xD6\xD0", u"\u4E2D"}, {"\x9C\x5C", u"\u6DFA"},
        {"\x80", u"\u20AC"}, {"\xA1\xA1", u"\u3000"}, {"", u""},
    };
    for (const Utf16Row& row : rows) {
        EXPECT_EQ(gbk_to_utf16(Text(row.gbk)), row.utf16) << row.gbk;
        EXPECT_EQ(utf16_to_gbk(row.utf16), Text(row.gbk)) << row.gbk;
    }
}

struct LossyRow {
    const char* gbk;
    std::u16string utf16;
};

TEST(Codepage, MalformedGbkBecomesQuestionMarks) {
    const std::vector<LossyRow> rows = {
        {"\xFFz", u"?z"},
        {"a\xD6", u"a?"},    // a lead byte cut off at the end
        {"\xD6 z", u"? z"},  // an invalid second byte stands on its own
        {"\xD6\xD0\xD6", u"\u4E2D?"},
        {"\xA1\x5C\"", u"?\""},  // a valid pair the code page leaves unassigned is one "?"
        {"\x80\"", u"\u20AC\""},
    };
    for (const LossyRow& row : rows) {
        EXPECT_EQ(gbk_to_utf16(Text(row.gbk)), row.utf16) << row.gbk;
    }
}

struct MissingRow {
    std::u16string utf16;
    const char* gbk;
};

TEST(Codepage, CharactersTheCodePageLacksBecomeQuestionMarks) {
    const std::vector<MissingRow> rows = {
        {u"\u2400", "?"},       {u"a\u2400b", "a?b"},
        {u"\U0001F600x", "?x"},  // a surrogate pair is one character
        {u"\xD800x", "?x"},      // a lone high surrogate does not swallow what follows
        {u"x\xDC00", "x?"},     {u"\xD800", "?"},
    };
    for (const MissingRow& row : rows) {
        EXPECT_EQ(utf16_to_gbk(row.utf16), Text(row.gbk));
    }
    EXPECT_EQ(utf8_to_gbk("a\xE2\x90\x80"
                          "b"),
              Text("a?b"));
}

TEST(Codepage, MalformedUtf8KeepsWhatFollows) {
    EXPECT_EQ(utf8_to_gbk("\xE4\xB8"
                          "a"),
              Text("?a"));  // truncated three-byte sequence
    EXPECT_EQ(utf8_to_gbk("\x80"
                          "a"),
              Text("?a"));
    EXPECT_EQ(utf8_to_gbk("a\xE4"), Text("a?"));
    EXPECT_EQ(utf8_to_gbk("\xE4\xB8\xAD"), Text("\xD6\xD0"));
}

TEST(Codepage, Utf8RoundTripAndZeroBytes) {
    EXPECT_EQ(gbk_to_utf8(text_literal("开始下载")), "开始下载");
    EXPECT_EQ(gbk_bytes_to_utf8(std::string_view("a\0\xD6\xD0", 4)),
              std::string("a\0\xE4\xB8\xAD", 5));
}

// Long inputs make the converter grow its output buffer several times.
TEST(Codepage, LongTextsConvertWhole) {
    std::string utf8;
    std::string gbk;
    for (int i = 0; i < 20000; ++i) {
        utf8 += "中z";
        gbk += "\xD6\xD0z";
    }
    utf8 += "\xE2\x90\x80";
    gbk += "?";
    EXPECT_EQ(utf8_to_gbk(utf8), Text(gbk));
    EXPECT_EQ(gbk_to_utf8(Text(gbk)), utf8.substr(0, utf8.size() - 3) + "?");
    EXPECT_EQ(gbk_to_utf16(Text(gbk)).size(), 40001U);
}

// The escapers step by decoded_char_size_at; the decoder must split every pair the same
// way, or a quote or backslash could pass one of them unseen.
TEST(Codepage, DecoderSplitsCharactersAsDecodedCharSizeAtSays) {
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int second = 1; second <= 0xFF; ++second) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
            const std::size_t units = gbk_to_utf16(Text(pair)).size();
            EXPECT_EQ(units, decoded_char_size_at(pair, 0) == 2 ? 1U : 2U)
                << std::hex << lead << " " << second;
        }
    }
}

}  // namespace
