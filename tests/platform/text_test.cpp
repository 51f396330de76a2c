/*
 * Checks the Text functions that work on code page 936 byte strings: searching, cutting,
 * splitting, trimming, case changes, comparison, replacement and number conversion, plus the Bytes
 * helpers that keep zero bytes. The shared rule is that a byte of 128 or more starts a two-byte
 * character, so a second byte that looks like a backslash, quote or letter is not matched, split
 * on, trimmed or case-folded on its own. Positions count from 1, with -1 for not found. Forward
 * and reverse searches are also checked against reference_find, a slow character-stepping model,
 * on thousands of random texts.
 */
#include "text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "text_printer.h"

// A UTF-8 std::string must never pass for a Text without an explicit conversion.
static_assert(!std::is_convertible_v<std::string, Text>);
// Neither a view nor a raw pointer converts implicitly, and a Text does not turn back into a
// std::string on its own.
static_assert(!std::is_convertible_v<std::string_view, Text>);
static_assert(!std::is_convertible_v<const char*, Text>);
static_assert(!std::is_convertible_v<Text, std::string>);

namespace {

// Double-byte characters used below: D6 D0 is U+4E2D; 9C 5C has a backslash as its second
// byte; 81 22 is not valid GBK but the runtime still steps over it as one character.

/// A plain character-by-character search, the rule find_text follows, to check the fast
/// search against.
int reference_find(const std::string& s, const std::string& sought, std::size_t from,
                   std::size_t limit, bool ignore_case) {
    // With `ignore_case`, ASCII letters compare folded, byte by byte.
    const auto fold = [&](std::string text) {
        if (ignore_case) {
            for (char& c : text) {
                c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
            }
        }
        return text;
    };
    // The text and the sought text are folded once up front; stepping below still reads the
    // unfolded `s`, and folding leaves high bytes as they are, so both give the same boundaries.
    const std::string folded = fold(s);
    const std::string folded_sought = fold(sought);
    // i walks character starts from byte 0: a high byte with a byte after it makes i skip two, so
    // in 9C 5C 5C i visits 0 and 2 and the backslash at 1 is never a candidate. The walk begins at
    // 0 rather than `from` because every earlier byte decides where a boundary falls.
    for (std::size_t i = 0; i < limit;
         i += (static_cast<unsigned char>(s[i]) >= 128 && i + 1 < s.size()) ? 2 : 1) {
        // A candidate counts only at or after `from` and only if the whole sought text ends by
        // `limit`; the result is 1-based, so a match at byte 0 returns 1, and with an empty text
        // the loop never runs and -1 comes back.
        if (i >= from && i + sought.size() <= limit &&
            folded.compare(i, sought.size(), folded_sought) == 0) {
            return static_cast<int>(i) + 1;
        }
    }
    return -1;
}

// Repeats the forward search from the last hit's 1-based position, which is the byte after that
// hit's start, and keeps the last hit found; overlapping hits count, so 'aa' in 'aaa' is found at
// 1, then at 2, then no more, giving 2.
int reference_find_reverse(const std::string& s, const std::string& sought, std::size_t limit,
                           bool ignore_case) {
    int last = -1;
    for (int at = reference_find(s, sought, 0, limit, ignore_case); at != -1;
         at = reference_find(s, sought, static_cast<std::size_t>(at), limit, ignore_case)) {
        last = at;
    }
    return last;
}

// One search case: `start` is the 1-based position to search from, or the bound to search before
// for the reverse search, and `expected` is the 1-based hit or -1.
struct FindRow {
    const char* text;
    const char* sought;
    int start;
    bool ignore_case;
    int expected;
};

// A start of 0 or less acts as 1, a start where the sought text can no longer fit finds nothing,
// and the empty sought text is found at 1 for any start within the text but not at length plus
// one.
TEST(TextSearch, FindTextFollowsTheRuntimeRules) {
    const std::vector<FindRow> rows = {
        {"abcabc", "bc", 1, false, 2},
        {"abcabc", "bc", 0, false, 2},
        {"abcabc", "bc", -5, false, 2},
        {"abcabc", "bc", 3, false, 5},
        {"abcabc", "bc", 6, false, -1},
        {"abcabc", "bc", 7, false, -1},
        {"abcabc", "x", 1, false, -1},
        {"abc", "abcd", 1, false, -1},
        {"abc", "", 1, false, 1},
        {"abc", "", 3, false, 1},  // the empty text is found at 1 whatever the start
        {"abc", "", 4, false, -1},
        {"", "", 1, false, -1},
        {"", "a", 1, false, -1},
        {"aaa", "aa", 1, false, 1},
        // A backslash or a quote that is the second byte of a character is not found.
        {"\x9C\x5C", "\\", 1, false, -1},
        {"\x9C\x5C\\", "\\", 1, false, 3},
        {"\x81\x22\"", "\"", 1, false, 3},
        {"\xD6\xD0\xD6\xD0", "\xD0\xD6", 1, false, -1},
        {"a\xB0\xA1\xB0\xA1", "\xA1\xB0", 1, false, -1},
        // A start on a second byte moves on to the next character.
        {"a\xB0\xA1\xB0\xA1", "\xB0\xA1", 3, false, 4},
        // 80 is a lead byte for searching.
        {"\x80\x5C\\", "\\", 1, false, 3},
        {"Set-Cookie: a=1", "set-cookie:", 1, false, -1},
        {"Set-Cookie: a=1", "set-cookie:", 1, true, 1},
        {"x\x9C\x5CXY", "xy", 1, true, 4},
        {"\x9C\x5Cz\\", "Z\\", 1, true, 3},
    };
    for (const FindRow& row : rows) {
        EXPECT_EQ(find_text(Text(row.text), Text(row.sought), row.start, row.ignore_case),
                  row.expected)
            << row.text << " / " << row.sought << " from " << row.start;
    }
}

// The reverse search keeps to the bytes before `start`: a hit must end by byte start - 1, so start
// 6 in 'abcabc' leaves 5 bytes, the hit at 5 no longer fits and 2 is found. whole_text, length
// plus one and anything larger search the whole text, and 1 or less finds nothing.
TEST(TextSearch, FindTextReverseStartRows) {
    const std::vector<FindRow> rows = {
        {"abcabc", "bc", whole_text, false, 5},
        {"abcabc", "bc", 7, false, 5},  // length plus one: the whole text
        {"abcabc", "bc", 100, false, 5},
        {"abcabc", "bc", 6, false, 2},  // within the first 5 bytes
        {"abcabc", "bc", 4, false, 2},
        {"abcabc", "bc", 3, false, -1},
        {"abcabc", "bc", 1, false, -1},
        {"abcabc", "bc", 0, false, -1},
        {"abcabc", "bc", -3, false, -1},
        {"abc", "", 2, false, 1},
        {"abc", "", 1, false, -1},
        {"", "", whole_text, false, -1},
        {"aaa", "aa", whole_text, false, 2},
        {"\x9C\x5C", "\\", whole_text, false, -1},
        {"\\\x9C\x5C", "\\", whole_text, false, 1},
        {"a\\b\\\x9C\x5C", "\\", whole_text, false, 4},
        {"ABab", "AB", whole_text, true, 3},
    };
    for (const FindRow& row : rows) {
        EXPECT_EQ(find_text_reverse(Text(row.text), Text(row.sought), row.start, row.ignore_case),
                  row.expected)
            << row.text << " / " << row.sought << " from " << row.start;
    }
}

// Character boundaries depend on every byte before a candidate; random texts built from
// high bytes, backslashes and letters hit long runs of high bytes with both parities.
TEST(TextSearch, FastSearchesAgreeWithCharacterStepping) {
    // A fixed seed makes the 3000 rounds the same on every run, so a failing case can be replayed.
    std::mt19937 random(20240611);
    // Upper and lower case letters, a backslash and several high bytes, so runs of high bytes
    // shift character boundaries and folding matters.
    const std::string alphabet = "aA\\\x81\xD6\xD0\xA1";
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    auto random_text = [&](std::size_t length) {
        std::string s;
        for (std::size_t i = 0; i < length; ++i) {
            s += alphabet[pick(random)];
        }
        return s;
    };
    for (int round = 0; round < 3000; ++round) {
        // Text lengths cycle from 1 to 40 and sought lengths from 1 to 3; start cycles from 0 to
        // 6, and `from` is its 0-based byte index, with 0 and 1 both giving 0.
        const std::string s = random_text(1 + round % 40);
        const std::string sought = random_text(1 + round % 3);
        const int start = static_cast<int>(round % 7);
        const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
        // reverse_start runs from length plus one down to length minus three; limit is the count
        // of bytes before it, e.g. a length of 2 with round % 5 == 4 gives -1 and a limit of 0.
        const int reverse_start = static_cast<int>(s.size()) + 1 - round % 5;
        const std::size_t limit =
            reverse_start <= 1 ? 0 : static_cast<std::size_t>(reverse_start - 1);
        for (const bool ignore_case : {false, true}) {
            // ASSERT_EQ stops the test at the first disagreement instead of reporting thousands of
            // follow-on mismatches.
            ASSERT_EQ(find_text(Text(s), Text(sought), start, ignore_case),
                      reference_find(s, sought, from, s.size(), ignore_case))
                << "forward in " << s << " for " << sought << " from " << start
                << (ignore_case ? " ignoring case" : "");
            ASSERT_EQ(find_text_reverse(Text(s), Text(sought), reverse_start, ignore_case),
                      reference_find_reverse(s, sought, limit, ignore_case))
                << "reverse in " << s << " for " << sought << " from " << reverse_start
                << (ignore_case ? " ignoring case" : "");
        }
    }
}

// text_starts_with compares bytes exactly, case included, and every text starts with the empty
// text.
TEST(TextSearch, StartsWithComparesBytesWithCase) {
    EXPECT_TRUE(text_starts_with(Text("Connection: x"), Text("Connection")));
    EXPECT_FALSE(text_starts_with(Text("connection: x"), Text("Connection")));
    EXPECT_FALSE(text_starts_with(Text("Conn"), Text("Connection")));
    EXPECT_TRUE(text_starts_with(Text("abc"), Text()));
}

struct CutRow {
    int start;
    int count;
    const char* left;
    const char* right;
    const char* mid;
};

// A count of zero or less gives the empty text and a count past the end clips to the text.
// text_mid treats a start of zero or less as 1 but still takes `count` bytes from there, so start
// 0 with count 3 gives 'abc', while start 6 is past the end and gives nothing.
TEST(TextCutting, LeftRightAndMidClipToTheText) {
    // text_left and text_right take `count`; text_mid takes `start` and `count`.
    const std::vector<CutRow> rows = {
        {1, 0, "", "", ""},          {1, -1, "", "", ""},
        {1, 2, "ab", "de", "ab"},    {4, 5, "abcde", "abcde", "de"},
        {0, 3, "abc", "cde", "abc"}, {-4, 9, "abcde", "abcde", "abcde"},
        {6, 1, "a", "e", ""},        {5, 1, "a", "e", "e"},
    };
    const Text text("abcde");
    for (const CutRow& row : rows) {
        EXPECT_EQ(text_left(text, row.count), Text(row.left)) << row.count;
        EXPECT_EQ(text_right(text, row.count), Text(row.right)) << row.count;
        EXPECT_EQ(text_mid(text, row.start, row.count), Text(row.mid))
            << row.start << ", " << row.count;
    }
    EXPECT_EQ(text_left(Text(), 3), Text());
    EXPECT_EQ(text_right(Text(), 3), Text());
    EXPECT_EQ(text_mid(Text(), 1, 3), Text());
}

// Boundaries are found by stepping from the first byte, so D6 D0 B0 ends on a lead byte without
// its pair, while B0 A1 A1 A1 is two whole characters.
TEST(TextCutting, EndsInsideCharacterOnlyWhenASecondByteIsMissing) {
    // D6 D0 is one character; its second byte may itself be 128 or more.
    const std::vector<std::pair<const char*, bool>> rows = {
        {"", false},
        {"a", false},
        {"\xD6", true},
        {"a\xD6", true},
        {"\xD6\xD0", false},
        {"\xD6\xD0\xB0", true},
        {"\xB0\xA1\xA1", true},
        {"\xB0\xA1"
         "a",
         false},
        {"\xB0\xA1\xA1\xA1", false},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(ends_inside_character(Text(rows[i].first)), rows[i].second) << "row " << i;
    }
}

// Text stops at the first zero byte whether built from a view, from Bytes or through bytes_value,
// while Bytes keeps zero bytes; text_literal gives two bytes for each of these characters, so four
// of them have length 8.
TEST(TextValue, ConstructionStopsAtTheFirstZeroByte) {
    EXPECT_EQ(Text(std::string_view("ab\0cd", 5)), Text("ab"));
    EXPECT_EQ(to_text(Bytes(std::string("ab\0cd", 5))), Text("ab"));
    EXPECT_EQ(bytes_value(Bytes(std::string("\xD6\xD0\0x", 4)), BytesValueType::text),
              Text("\xD6\xD0"));
    EXPECT_EQ(to_bytes(Text("\xD6\xD0z")).str(), "\xD6\xD0z");
    EXPECT_EQ(text_literal("中文开始"), Text("\xD6\xD0\xCE\xC4\xBF\xAA\xCA\xBC"));
    EXPECT_EQ(text_length(text_literal("开始下载")), 8);
}

struct SplitRow {
    const char* text;
    const char* separator;
    std::vector<const char*> items;
};

// Only an empty piece after the last separator is dropped, so 'a; ; ' gives 'a' and '' while the
// empty text gives no items. An empty separator leaves the text whole, a lone LF does not match a
// CR LF separator, and a third argument keeps only that many items.
TEST(TextSplit, EmptyPieceAfterTheLastSeparatorIsNoItem) {
    const std::vector<SplitRow> rows = {
        {"a; b", "; ", {"a", "b"}},
        {"a; b; ", "; ", {"a", "b"}},
        {"; a", "; ", {"", "a"}},
        {"a; ; b", "; ", {"a", "", "b"}},
        {"a; ; ", "; ", {"a", ""}},
        {"; ", "; ", {""}},
        {"", "; ", {}},
        {"a", "; ", {"a"}},
        {"a;b", "; ", {"a;b"}},
        {"a", "", {"a"}},
        {"x-requested-with", "-", {"x", "requested", "with"}},
        {"a--b", "-", {"a", "", "b"}},
        {"-a", "-", {"", "a"}},
        {"x-", "-", {"x"}},
        {"l1\r\nl2\nx\r\n", "\r\n", {"l1", "l2\nx"}},
        // A separator byte inside a double-byte character does not split.
        {"\x9C\x5C\\x", "\\", {"\x9C\x5C", "x"}},
    };
    for (const SplitRow& row : rows) {
        TextList expected;
        for (const char* item : row.items) {
            expected.append(Text(item));
        }
        EXPECT_EQ(split_text(Text(row.text), Text(row.separator)), expected)
            << row.text << " at " << row.separator;
    }
    EXPECT_EQ(split_text(Text("a,b,c"), Text(","), 2), (TextList{Text("a"), Text("b")}));
}

// at() counts from 1, and an index outside 1 to count gives the empty text rather than failing.
TEST(TextList, IsIndexedFromOne) {
    const TextList list{Text("a"), Text("b")};
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.at(1), Text("a"));
    EXPECT_EQ(list.at(2), Text("b"));
    EXPECT_EQ(list.at(0), Text());
    EXPECT_EQ(list.at(3), Text());
}

struct MapRow {
    const char* in;
    const char* out;
};

// trim takes only ASCII spaces and the two-byte space A1 A1 from both ends and steps by
// characters, so tabs and line ends stay, and an A1 that is a second byte or a lead byte without
// its pair is not trimmed.
TEST(TextTrim, OnlyAsciiAndIdeographicSpaces) {
    const std::vector<MapRow> rows = {
        {"  a b  ", "a b"},
        {"\xA1\xA1 a\xA1\xA1", "a"},
        {"\ta\r\n", "\ta\r\n"},
        {"   ", ""},
        {"\xA1\xA1", ""},
        {"", ""},
        // B0 A1 is one character; the A1 A1 after it is a space.
        {"\xB0\xA1\xA1\xA1", "\xB0\xA1"},
        // B0 A1 then a lone A1: nothing to trim.
        {"\xB0\xA1\xA1", "\xB0\xA1\xA1"},
        // A1 20 is one double-byte character, not an ideographic space and a blank.
        {"\xA1 a", "\xA1 a"},
        {"a \xA1", "a \xA1"},
    };
    for (const MapRow& row : rows) {
        EXPECT_EQ(trim(Text(row.in)), Text(row.out)) << row.in;
    }
}

// The second byte of a double-byte character is never changed, so 81 61 and 81 41 stay as they
// are, and a lone high byte is left alone.
TEST(TextCase, OnlyAsciiLettersChange) {
    EXPECT_EQ(to_upper(Text("ab\x81\x61z-1")), Text("AB\x81\x61Z-1"));
    EXPECT_EQ(to_lower(Text("AB\x81\x41Z")), Text("ab\x81\x41z"));
    EXPECT_EQ(to_upper(Text("\xD6")), Text("\xD6"));
}

TEST(TextNetworkBytes, LowerEveryAsciiByteAndTrimBlanksAndTabs) {
    // Protocol bytes are not code page 936: the A after 81 is a letter of its own here.
    EXPECT_EQ(lower_ascii("Set-Cookie\x81"
                          "A"),
              "set-cookie\x81"
              "a");
    // trim_blanks takes only spaces and tabs from the ends, so the A1 A1 pair and the carriage
    // return here stay.
    EXPECT_EQ(trim_blanks(" \t a b\t "), "a b");
    EXPECT_EQ(trim_blanks("\xA1\xA1"
                          "a\r"),
              "\xA1\xA1"
              "a\r");
    EXPECT_EQ(trim_blanks(" \t "), "");
}

// compare_text is case-sensitive by default, where 'ABC' sorts before 'abc'; with false as the
// third argument ASCII letters fold before comparing.
TEST(TextCompare, CaseInsensitiveForAsciiLettersOnly) {
    EXPECT_EQ(compare_text(Text("abc"), Text("abc")), 0);
    EXPECT_LT(compare_text(Text("abc"), Text("abd")), 0);
    EXPECT_GT(compare_text(Text("abc"), Text("ab")), 0);
    EXPECT_LT(compare_text(Text("ABC"), Text("abc")), 0);
    EXPECT_EQ(compare_text(Text("ABC"), Text("abc"), false), 0);
    // High bytes sort after ASCII.
    EXPECT_GT(compare_text(Text("\xD6\xD0"), Text("z")), 0);
    // The second byte of a double-byte character is not a letter.
    EXPECT_NE(compare_text(Text("\x81\x61"), Text("\x81\x41"), false), 0);
}

// replace_text matches only at character starts and goes on after each replaced piece, so 'aaaa'
// with 'aa' gives 'bb'. The fourth argument is the 1-based start, the fifth the most replacements
// with 0 for no limit, false in the sixth folds case, and an empty sought text changes nothing.
TEST(TextReplace, SteppingOverDoubleByteCharacters) {
    EXPECT_EQ(replace_text(text_literal("#引号a#引号"), text_literal("#引号"), Text("\"")),
              Text("\"a\""));
    EXPECT_EQ(replace_text(Text("\x9C\x5C\\"), Text("\\"), Text("/")), Text("\x9C\x5C/"));
    EXPECT_EQ(replace_text(Text("aaaa"), Text("aa"), Text("b")), Text("bb"));
    EXPECT_EQ(replace_text(Text("a-a-a"), Text("a"), Text("b"), 2), Text("a-b-b"));
    EXPECT_EQ(replace_text(Text("a-a-a"), Text("a"), Text("b"), 1, 2), Text("b-b-a"));
    EXPECT_EQ(replace_text(Text("aA"), Text("a"), Text("b"), 1, 0, false), Text("bb"));
    EXPECT_EQ(replace_text(Text("abc"), Text(), Text("x")), Text("abc"));
}

// char_from_code takes a byte value from 1 to 255 and gives the empty text outside it; char_code
// reads the byte at a 1-based position and gives 0 past the end. to_int skips leading blanks,
// takes a sign and stops at the first non-digit, giving 0 for no leading digits or a value as
// large as 99999999999.
TEST(TextCodes, CharactersAndNumbers) {
    EXPECT_EQ(char_from_code(34), Text("\""));
    EXPECT_EQ(char_from_code(214), Text("\xD6"));
    EXPECT_EQ(char_from_code(0), Text());
    EXPECT_EQ(char_from_code(256), Text());
    EXPECT_EQ(char_code(Text("\xD6\xD0")), 214);
    EXPECT_EQ(char_code(Text("\xD6\xD0"), 2), 208);
    EXPECT_EQ(char_code(Text("a"), 2), 0);
    EXPECT_EQ(char_code(Text(), 1), 0);
    EXPECT_EQ(blank_text(3), Text("   "));
    EXPECT_EQ(blank_text(0), Text());
    EXPECT_EQ(to_text(std::int64_t{-42}), Text("-42"));
    EXPECT_EQ(to_int(Text(" +12ab")), 12);
    EXPECT_EQ(to_int(Text("-7")), -7);
    EXPECT_EQ(to_int(Text("x1")), 0);
    EXPECT_EQ(to_int(Text("99999999999")), 0);
}

// Bytes count and cut by raw bytes from position 1 and keep zero bytes; cuts clip to the end and a
// start past the end gives empty Bytes. blank_bytes fills with zeros and gives nothing for a
// negative count, and bytes_from_address gives nothing for a null pointer or a length of 0.
TEST(BytesValue, CutsClipAndHoldZeroBytes) {
    const Bytes bytes(std::string("a\0bc", 4));
    EXPECT_EQ(bytes_length(bytes), 4);
    EXPECT_EQ(bytes_left(bytes, 2).str(), std::string("a\0", 2));
    EXPECT_EQ(bytes_left(bytes, 9), bytes);
    EXPECT_EQ(bytes_left(bytes, 0), Bytes());
    EXPECT_EQ(bytes_mid(bytes, 2, 2).str(), std::string("\0b", 2));
    EXPECT_EQ(bytes_mid(bytes, 4, 5).str(), "c");
    EXPECT_EQ(bytes_mid(bytes, 5, 1), Bytes());
    EXPECT_EQ(blank_bytes(3).str(), std::string(3, '\0'));
    EXPECT_EQ(blank_bytes(-1), Bytes());
    const char raw[] = {'x', '\0', 'y'};
    EXPECT_EQ(bytes_from_address(raw, 3).str(), std::string(raw, 3));
    EXPECT_EQ(bytes_from_address(nullptr, 3), Bytes());
    EXPECT_EQ(bytes_from_address(raw, 0), Bytes());
}

}  // namespace
