#include "codepage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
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

// Each character without a form on the other side is one "?", whether it comes first, in
// the middle or last, and the character after it is kept.
TEST(Codepage, CharactersWithoutAFormAtAnyPlaceAreOneQuestionMarkEach) {
    struct Utf8Row {
        std::string utf8;
        const char* gbk;
    };
    const std::vector<Utf8Row> utf8_rows = {
        {"한a中", "?a\xD6\xD0"}, {"a한中", "a?\xD6\xD0"},   {"a中한", "a\xD6\xD0?"},
        {"😀😀中", "??\xD6\xD0"},  {"中😀한a", "\xD6\xD0??a"}, {"€한", "\x80?"},
    };
    for (const Utf8Row& row : utf8_rows) {
        EXPECT_EQ(utf8_to_gbk(row.utf8), Text(row.gbk)) << row.utf8;
        EXPECT_EQ(charset_bytes_to_text(row.utf8, "utf-8"), Text(row.gbk)) << row.utf8;
    }

    const std::vector<MissingRow> utf16_rows = {
        {u"\uD55Ca\u4E2D", "?a\xD6\xD0"},
        {u"a\uD55C\u4E2D", "a?\xD6\xD0"},
        {u"a\u4E2D\uD55C", "a\xD6\xD0?"},
        {u"\U0001F600\U0001F600\u4E2D", "??\xD6\xD0"},
        {u"\u4E2D\U0001F600\uD55Ca", "\xD6\xD0??a"},
    };
    for (const MissingRow& row : utf16_rows) {
        EXPECT_EQ(utf16_to_gbk(row.utf16), Text(row.gbk)) << row.gbk;
    }

    // A1 40 and FE FE are pairs that the code page leaves unassigned.
    struct GbkRow {
        const char* gbk;
        std::string utf8;
        std::u16string utf16;
    };
    const std::vector<GbkRow> gbk_rows = {
        {"\xA1\x40"
         "a\xD6\xD0",
         "?a中", u"?a\u4E2D"},
        {"a\xA1\x40\xD6\xD0", "a?中", u"a?\u4E2D"},
        {"a\xD6\xD0\xA1\x40", "a中?", u"a\u4E2D?"},
        {"\xFE\xFE\xA1\x40\xD6\xD0", "??中", u"??\u4E2D"},
    };
    for (const GbkRow& row : gbk_rows) {
        EXPECT_EQ(gbk_to_utf8(Text(row.gbk)), row.utf8) << row.gbk;
        EXPECT_EQ(gbk_to_utf16(Text(row.gbk)), row.utf16) << row.gbk;
    }

    // Korean in its own charset, and a byte-order mark, which only goes when it comes first.
    struct CharsetTextRow {
        const char* charset;
        std::string bytes;
        const char* gbk;
    };
    const std::vector<CharsetTextRow> charset_rows = {
        {"EUC-KR",
         "\xC7\xD1"
         "a",
         "?a"},
        {"EUC-KR",
         "a\xC7\xD1\xB0\xA1"
         "b",
         "a??b"},
        {"EUC-KR", "ab\xC7\xD1", "ab?"},
        {"utf-8",
         "\xEF\xBB\xBF"
         "a\xEF\xBB\xBF",
         "a?"},
    };
    for (const CharsetTextRow& row : charset_rows) {
        EXPECT_EQ(charset_bytes_to_text(row.bytes, row.charset), Text(row.gbk)) << row.bytes;
    }
}

// Tag characters (U+E0000-E007F) have no form in the code page and are dropped, as the C
// library's encoders drop them, on every road into it; the characters just outside the
// range are each one "?".
TEST(Codepage, TagCharactersAreDroppedOnTheWayToTheCodePage) {
    struct Row {
        const char* what;
        std::string utf8;
        std::u16string utf16;
        const char* gbk;
    };
    const std::vector<Row> rows = {
        {"alone", "\U000E0001", u"\U000E0001", ""},
        {"the flag of England",
         "a\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007Fb",
         u"a\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007Fb", "a?b"},
        {"first", "\U000E0000a\u4E2D", u"\U000E0000a\u4E2D", "a\xD6\xD0"},
        {"last", "\u4E2Da\U000E007F", u"\u4E2Da\U000E007F",
         "\xD6\xD0"
         "a"},
        {"just outside", "\U000DFFFF\U000E0080", u"\U000DFFFF\U000E0080", "??"},
    };
    for (const Row& row : rows) {
        const std::string_view utf16_bytes(reinterpret_cast<const char*>(row.utf16.data()),
                                           row.utf16.size() * 2);
        EXPECT_EQ(utf8_to_gbk(row.utf8), Text(row.gbk)) << row.what;
        EXPECT_EQ(utf16_to_gbk(row.utf16), Text(row.gbk)) << row.what;
        EXPECT_EQ(charset_bytes_to_text(row.utf8, "utf-8"), Text(row.gbk)) << row.what;
        EXPECT_EQ(charset_bytes_to_text(utf16_bytes, "UTF-16LE"), Text(row.gbk)) << row.what;
    }
}

// A unit that does not decode is one "?" and the reading steps over that one unit of the
// charset, so what follows is read in step.
TEST(Codepage, AnUndecodableUnitIsSteppedOverWhole) {
    using namespace std::string_literals;
    struct Row {
        const char* charset;
        std::string bytes;
        const char* text;
    };
    const std::vector<Row> rows = {
        {"utf-16le",
         "\x00\xD8"
         "A\0B\0C\0"s,
         "?ABC"},  // a lone high surrogate
        {"utf-16le",
         "\x00\xDC"
         "A\0B\0C\0"s,
         "?ABC"},  // a lone low surrogate
        {"utf-16le",
         "\x00\xDC\x00\xD8"
         "A\0B\0C\0"s,
         "??ABC"},  // a pair in the wrong order
        {"UTF-16BE", "\xD8\x00\0A\0B\0C"s, "?ABC"},
        {"UTF-16BE", "\xDC\x00\xD8\x00\0A\0B\0C"s, "??ABC"},
        {"utf-16",
         "\xFF\xFE\x00\xDC"
         "A\0B\0C\0"s,
         "?ABC"},
        {"UCS-2LE",
         "\x00\xD8"
         "A\0B\0C\0"s,
         "?ABC"},
        {"UCS-2BE", "\xDC\x00\0A\0B\0C"s, "?ABC"},
        {"UNICODE", "\xFE\xFF\xD8\x00\0A\0B\0C"s, "?ABC"},
        {"utf-32le", "\x00\xD8\0\0A\0\0\0B\0\0\0C\0\0\0"s, "?ABC"},
        {"utf-32le", "\x00\0\x11\0A\0\0\0B\0\0\0C\0\0\0"s, "?ABC"},  // past U+10FFFF
        {"UTF-32BE", "\0\0\xDC\x00\0\0\xD8\x00\0\0\0A\0\0\0B\0\0\0C"s, "??ABC"},
        {"UTF-32", "\0\0\xFE\xFF\0\x11\0\0\0\0\0A\0\0\0B\0\0\0C"s, "?ABC"},
        {"UCS-4LE",
         "\0\0\0\x80"
         "A\0\0\0B\0\0\0C\0\0\0"s,
         "?ABC"},  // past what UCS-4 holds
        {"UCS-4BE", "\x80\0\0\0\0\0\0A\0\0\0B\0\0\0C"s, "?ABC"},
        {"utf-16le", "A\0B"s, "A?"},  // a unit cut off at the end
        {"utf-32le", "A\0\0\0B\0"s, "A?"},
        {"windows-1252",
         "\x81"
         "ABC"s,
         "?ABC"},  // elsewhere a unit is one byte
    };
    for (const Row& row : rows) {
        EXPECT_EQ(charset_bytes_to_text(row.bytes, row.charset), Text(row.text)) << row.charset;
        EXPECT_EQ(charset_bytes_to_utf8(row.bytes, row.charset), std::string(row.text))
            << row.charset;
    }
}

// Some decoders keep a letter back until they see whether a combining mark follows it; the
// text's last letter comes out all the same.
TEST(Codepage, ALetterADecoderHoldsBackComesOutAtTheEnd) {
    const struct {
        const char* charset;
        const char* bytes;
        const char* utf8;
    } rows[] = {
        {"windows-1258", "abc", "abc"},
        {"TCVN", "abc", "abc"},
        {"CP1255", "A\xE0", "A\xD7\x90"},  // alef
    };
    for (const auto& row : rows) {
        EXPECT_EQ(charset_bytes_to_utf8(row.bytes, row.charset), std::string(row.utf8))
            << row.charset;
        EXPECT_EQ(charset_bytes_to_text(row.bytes, row.charset), utf8_to_gbk(row.utf8))
            << row.charset;
    }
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

// UTF-8 is read as the C library reads it: sequences of up to six bytes in their shortest
// form, never a surrogate. A page steps over a refused sequence a byte at a time (each byte
// one "?"); a text from the host steps over the lead and its continuation bytes at once.
TEST(Codepage, Utf8IsReadAsTheCLibraryReadsIt) {
    struct Row {
        std::string bytes;
        std::string page_utf8;  // charset_bytes_to_utf8(bytes, "utf-8")
        Text text;              // utf8_to_gbk(bytes)
    };
    const std::vector<Row> rows = {
        {"\xC0\x80", "??", Text("?")},                    // overlong NUL
        {"\xE0\x9F\xBF", "???", Text("?")},               // overlong three bytes
        {"\xED\xA0\x80", "???", Text("?")},               // a surrogate
        {"\xF4\x90\x80\x80", "?", Text("?")},             // past U+10FFFF: one character
        {"\xF8\x88\x80\x80\x80x", "?x", Text("?x")},      // five bytes
        {"\xFC\x84\x80\x80\x80\x80x", "?x", Text("?x")},  // six bytes
        {"\xFE\xFF", "??", Text("??")},                   // never a lead
        {"\xE4\xB8", "??", Text("?")},                    // cut off at the end
        {"\xEF\xBB\xBF\xE4\xB8\xAD", "\xEF\xBB\xBF\xE4\xB8\xAD", Text("?\xD6\xD0")},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(charset_bytes_to_utf8(row.bytes, "utf-8"), row.page_utf8) << row.page_utf8;
        EXPECT_EQ(charset_bytes_to_utf8(row.bytes, "UTF8"), row.page_utf8) << row.page_utf8;
        EXPECT_EQ(utf8_to_gbk(row.bytes), row.text) << row.page_utf8;
    }
}

TEST(Codepage, Utf8RoundTripAndZeroBytes) {
    EXPECT_EQ(gbk_to_utf8(text_literal("开始下载")), "开始下载");
    EXPECT_EQ(gbk_bytes_to_utf8(std::string_view("a\0\xD6\xD0", 4)),
              std::string("a\0\xE4\xB8\xAD", 5));
}

// A text can be several times its bytes: byte 0x82 in TSCII is four characters, each a "?",
// and "é" in windows-1252 is two bytes in the code page. Held to a bound, the text stops
// before the first character that would pass it, never inside a pair; only what the text
// holds counts.
TEST(Codepage, ATextHeldToABoundStopsBeforeTheCharacterThatWouldPassIt) {
    using namespace std::string_literals;
    struct Row {
        const char* what;
        const char* charset;
        std::string bytes;
        std::size_t max_bytes;
        std::string text;
        bool cut_short;
    };
    const std::vector<Row> rows = {
        {"four characters a byte, exactly the bound", "TSCII", "\x82\x82", 8, "????????", false},
        {"one character over", "TSCII", "\x82\x82", 7, "???????", true},
        {"many pieces of the decoder's output", "TSCII", std::string(100000, '\x82'), 1000,
         std::string(1000, '?'), true},
        {"two bytes a character, exactly the bound", "windows-1252", "\xE9\xE9\xE9", 6,
         "\xA8\xA6\xA8\xA6\xA8\xA6", false},
        {"a pair is never split", "windows-1252", "\xE9\xE9\xE9", 5, "\xA8\xA6\xA8\xA6", true},
        {"read by our own decoder", "utf-8", "\u4E2D\u4E2D", 3, "\xD6\xD0", true},
        {"what follows a zero byte is no text", "windows-1252", "ab\0\xE9\xE9"s, 2, "ab", false},
        {"a dropped byte-order mark takes no room", "utf-8",
         "\xEF\xBB\xBF"
         "ab",
         2, "ab", false},
        {"nor does a dropped tag character", "utf-8", "a\U000E0067b", 2, "ab", false},
    };
    for (const Row& row : rows) {
        const auto bounded = charset_bytes_to_text(row.bytes, row.charset, row.max_bytes);
        ASSERT_TRUE(bounded.has_value()) << row.what;
        EXPECT_EQ(bounded->text, Text(row.text)) << row.what;
        EXPECT_EQ(bounded->cut_short, row.cut_short) << row.what;
    }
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

// ASCII passes without the converter; the same ASCII beside one other character goes
// through it. Both must give the same bytes, zero bytes included.
TEST(Codepage, AsciiComesOutTheSameWithOrWithoutOtherCharacters) {
    std::string ascii;
    for (int c = 1; c < 0x80; ++c) {
        ascii += static_cast<char>(c);
    }
    const std::u16string ascii16(ascii.begin(), ascii.end());
    for (const bool other : {false, true}) {
        const std::string gbk = ascii + (other ? "\xD6\xD0" : "");
        const std::string utf8 = ascii + (other ? "中" : "");
        const std::u16string utf16 = ascii16 + (other ? u"中" : u"");
        EXPECT_EQ(gbk_to_utf8(Text(gbk)), utf8) << other;
        EXPECT_EQ(utf8_to_gbk(utf8), Text(gbk)) << other;
        EXPECT_EQ(gbk_to_utf16(Text(gbk)), utf16) << other;
        EXPECT_EQ(utf16_to_gbk(utf16), Text(gbk)) << other;

        const std::string zero_gbk = std::string("a\0", 2) + (other ? "\xD6\xD0" : "b");
        const std::string zero_utf8 = std::string("a\0", 2) + (other ? "中" : "b");
        EXPECT_EQ(gbk_bytes_to_utf8(zero_gbk), zero_utf8) << other;
        EXPECT_EQ(utf8_to_gbk(zero_utf8), Text("a")) << other;
        EXPECT_EQ(utf16_to_gbk(std::u16string(u"a\0", 2) + (other ? u"中" : u"b")), Text("a"))
            << other;
    }
}

struct CharsetRow {
    const char* charset;
    const char* bytes;
    std::string utf8;
};

// More charsets than a thread keeps converters for, each read differently by the others'.
const std::vector<CharsetRow> charset_rows = {
    {"ISO-8859-1", "\xE9", "é"},     {"windows-1252", "\x80", "€"}, {"KOI8-R", "\xC1", "а"},
    {"ISO-8859-5", "\xD0", "а"},     {"CP1251", "\xE0", "а"},       {"big5", "\xA4\xA4", "中"},
    {"Shift_JIS", "\x82\xA0", "あ"}, {"EUC-JP", "\xA4\xA2", "あ"},  {"EUC-KR", "\xB0\xA1", "가"},
    {"ISO-8859-7", "\xE1", "α"},
};

// Converters for named charsets are kept, a few at a time, the least recently used
// giving way. Coming back to charsets in a mixed order, some kept and some long gone,
// finds a converter handed out for the wrong name or lost with its place.
TEST(Codepage, NamedCharsetsConvertInAnyOrder) {
    for (const std::size_t i : {0, 1, 2, 3, 0, 4, 1, 0, 5, 6, 7, 8, 9, 2, 9, 9, 3, 0, 8}) {
        const CharsetRow& row = charset_rows.at(i);
        EXPECT_EQ(charset_bytes_to_utf8(row.bytes, row.charset), row.utf8) << row.charset;
        EXPECT_EQ(gbk_to_utf8(Text("\xD6\xD0")), "中");
        // A name that no converter knows is never kept in the place of one that is.
        EXPECT_EQ(charset_bytes_to_utf8("a", "no-such-charset"), std::nullopt);
    }
}

// A text may end in a shifted state, or the C library's Unicode decoders may have taken
// a byte order from a byte-order mark; the next text starts afresh either way.
TEST(Codepage, NothingCarriesOverFromTheTextBefore) {
    struct Step {
        const char* charset;
        std::string bytes;
        std::string utf8;
    };
    using namespace std::string_literals;
    const std::string utf16_be = "\xFE\xFF\0a"s;     // "a"
    const std::string utf16_le = "\xFF\xFE\x62\0"s;  // "b"
    const std::vector<std::vector<Step>> runs = {
        // The first text ends shifted to JIS X 0208, where "0!" is one kanji.
        {{"ISO-2022-JP", "\x1B$B0!", "亜"}, {"ISO-2022-JP", "0!", "0!"}},
        {{"UTF-16", utf16_be, "a"}, {"UTF-16", utf16_le, "b"}, {"UTF-16", utf16_be, "a"}},
        {{"utf16", utf16_be, "a"}, {"utf16", utf16_le, "b"}},
        {{"UNICODE", utf16_be, "a"}, {"UNICODE", utf16_le, "b"}},
        {{"UTF-32", "\0\0\xFE\xFF\0\0\0a"s, "a"}, {"UTF-32", "\xFF\xFE\0\0b\0\0\0"s, "b"}},
    };
    for (const std::vector<Step>& run : runs) {
        for (const Step& step : run) {
            EXPECT_EQ(charset_bytes_to_utf8(step.bytes, step.charset), step.utf8)
                << step.charset << " " << step.utf8;
        }
    }
}

// Each thread keeps converters of its own. Threads at once, each going round the charsets
// from a different start, must all read right; the sanitizer build also sees that each
// thread's converters close when it ends.
TEST(Codepage, ThreadsConvertAtOnce) {
    std::atomic<int> wrong = 0;
    {
        std::vector<std::jthread> threads;
        for (std::size_t t = 0; t < 8; ++t) {
            threads.emplace_back([&wrong, t] {
                for (std::size_t i = 0; i < 200; ++i) {
                    const CharsetRow& row = charset_rows.at((t + i) % charset_rows.size());
                    if (charset_bytes_to_utf8(row.bytes, row.charset) != row.utf8 ||
                        gbk_to_utf16(Text("\xD6\xD0")) != u"中") {
                        ++wrong;
                    }
                }
            });
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
