/*
 * Table-driven tests pin how text_after, text_before and text_between cut a code-page Text at
 * separator or marker occurrences. Each test builds rows that give the input, a signed start
 * position, a case flag and the expected piece. One loop then feeds every row to the function and
 * compares Text values. The rows cover empty inputs, overlapping matches, case folding, and
 * double-byte characters whose second byte equals the separator.
 */
#include "text_slicing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "text_printer.h"

namespace {

// Beside small starts such as 4 and -5, the int extremes check that a start far outside the
// four-byte text still gives an empty piece.
constexpr int most_negative = std::numeric_limits<int>::min();
constexpr int most_positive = std::numeric_limits<int>::max();

struct CutRow {
    const char* text;
    const char* separator;
    int start_position;
    bool ignore_case;
    const char* expected;
};

// text_after returns what follows the chosen occurrence. With start 0, "a,b," gives "" because the
// last comma ends the text. With start 1 that comma ends 0 bytes before the end, so the comma
// ending at byte 2 is chosen and "b," remains.
TEST(TextAfter, StartPositionChoosesTheSearch) {
    // In the text x, backslash, 9C 5C, the final 5C byte is the second byte of the pair 9C 5C. So
    // only the lone backslash counts, and the pair is what remains.
    const std::vector<CutRow> rows = {
        {"a,b,", ",", 0, false, ""},  // the last occurrence ends the text
        {"a,b,", ",", 1, false, "b,"},
        {"a,b,", ",", 2, false, "b,"},
        {"a,b,", ",", 3, false, ""},
        {"a,b,", ",", 4, false, ""},
        {"a,b,", ",", most_positive, false, ""},
        {"a,b,", ",", -1, false, "b,"},
        {"a,b,", ",", -2, false, "b,"},
        {"a,b,", ",", -3, false, ""},
        {"a,b,", ",", -5, false, ""},
        {"a,b,", ",", most_negative, false, ""},
        // An occurrence ending exactly k bytes before the end counts, one ending later not.
        {"ab,cd", ",", 2, false, "cd"},
        {"ab,cd", ",", 3, false, ""},
        {"abc", "", 0, false, "abc"},
        {"abc", "", 2, false, "abc"},
        {"abc", "", 3, false, ""},
        {"abc", "", -3, false, "abc"},
        {"abc", "", -4, false, ""},
        {"", "", 0, false, ""},
        {"", ",", -1, false, ""},
        {",abc", ",", 0, false, "abc"},
        {"a: b: c", ": ", 0, false, "c"},
        {"aaa", "aa", 0, false, ""},
        {"x\\\x9C\x5C", "\\", 0, false, "\x9C\x5C"},
        {"x\\y\x9C\x5C", "\\", 0, false, "y\x9C\x5C"},
        {"aXbxc", "x", 0, true, "c"},
        {"aXbxc", "X", -1, false, "bxc"},
        {"aXbxc", "x", -1, true, "bxc"},
    };
    for (const CutRow& row : rows) {
        EXPECT_EQ(
            text_after(Text(row.text), Text(row.separator), row.start_position, row.ignore_case),
            Text(row.expected))
            << row.text << " / " << row.separator << " at " << row.start_position;
    }
}

// Start 0 here picks the first comma of "a,b,c", giving "a", while 3 and -1 pick the last, giving
// "a,b". A separator absent from the text, as in "video", gives an empty piece, not the whole
// text.
TEST(TextBefore, StartPositionChoosesTheSearch) {
    // The two D: rows show that the backslash inside the pair 9C 5C is passed over, so the cut
    // falls at the last lone backslash.
    const std::vector<CutRow> rows = {
        {"a,b,c", ",", 0, false, "a"},
        {"a,b,c", ",", 1, false, "a"},
        {"a,b,c", ",", 2, false, "a"},
        {"a,b,c", ",", 3, false, "a,b"},
        {"a,b,c", ",", 5, false, ""},
        {"a,b,c", ",", 6, false, ""},
        {"a,b,c", ",", -1, false, "a,b"},  // -1 is the whole text, not one byte left out
        {"a,b,c", ",", -2, false, "a"},
        {"a,b,c", ",", -3, false, "a"},
        {"a,b,c", ",", -4, false, ""},
        {"a,b,c", ",", -5, false, ""},
        {"a,b,c", ",", most_negative, false, ""},
        {",abc", ",", 0, false, ""},
        {"abc,", ",", 0, false, "abc"},
        {"abc", "", 0, false, ""},
        {"abc", "", -1, false, ""},
        {"", "", 0, false, ""},
        {"aaa", "aa", 0, false, ""},
        {"Set-Cookie: a=1", ": ", 0, false, "Set-Cookie"},
        // The save directory without its last backslash.
        {"C:\\video\\", "\\", -1, false, "C:\\video"},
        {"video", "\\", -1, false, ""},
        {"D:\\\x9C\x5C\\", "\\", -1, false, "D:\\\x9C\x5C"},
        {"D:\\\x9C\x5C", "\\", -1, false, "D:"},
        {"aXbxc", "x", 0, true, "a"},
        {"aXbxc", "X", -1, true, "aXb"},
    };
    for (const CutRow& row : rows) {
        EXPECT_EQ(
            text_before(Text(row.text), Text(row.separator), row.start_position, row.ignore_case),
            Text(row.expected))
            << row.text << " / " << row.separator << " at " << row.start_position;
    }
}

// Rows hold Text rather than C strings because some markers are built by concatenating Text
// values.
struct BetweenRow {
    Text text;
    Text left;
    Text right;
    int start_position;
    bool ignore_case;
    Text expected;
};

// In these rows a missing left or right marker gives an empty Text. An empty left marker with
// start 3 takes "abc;d" from its beginning up to the semicolon.
TEST(TextBetween, MarkersAndStartPosition) {
    // In a marker this text stands for a double quote, so the videoUrl row finds the JSON quotes
    // through it. Inside the searched text it matches only itself.
    const Text quote = text_literal("#引号");
    const std::vector<BetweenRow> rows = {
        {Text("https://live.example/#/12345?from=app"), Text("#/"), Text("?"), 0, false,
         Text("12345")},
        {Text("https://live.example/#/12345"), Text("#/"), Text("?"), 0, false, Text()},
        {Text("https://live.example/?a=1#/12345"), Text("#/"), Text("?"), 0, false, Text()},
        {Text(R"({"videoUrl":"http://s/a.m3u8","x":1})"),
         quote + Text("videoUrl") + quote + Text(":") + quote, quote, 0, false,
         Text("http://s/a.m3u8")},
        // The literal marker text in the searched text is not a quote.
        {text_literal("#引号a\"b\""), quote, quote, 0, false, Text("b")},
        // A quote that is the second byte of a double-byte character is no marker.
        {Text("[\x81\x22]x\""), Text("["), quote, 0, false, Text("\x81\x22]x")},
        {Text("[a][b]"), Text("["), Text("]"), 0, false, Text("a")},
        {Text("[a][b]"), Text("["), Text("]"), 2, false, Text("b")},
        {Text("[a][b]"), Text("["), Text("]"), -3, false, Text("a")},
        {Text("[a][b]"), Text("["), Text("]"), 7, false, Text()},
        {Text("abc;d"), Text(), Text(";"), 3, false, Text("abc")},
        {Text("abc;d"), Text(), Text(";"), 6, false, Text()},
        {Text("abc"), Text("a"), Text(), 0, false, Text()},
        {Text("abc"), Text("c"), Text(), 0, false, Text()},
        {Text("abc"), Text("c"), Text("x"), 0, false, Text()},
        {Text("a[]b"), Text("["), Text("]"), 0, false, Text()},
        // The right marker only counts after the end of the left one.
        {Text("aXa"), Text("aX"), Text("Xa"), 0, false, Text()},
        {Text(";a[b;"), Text("["), Text(";"), 0, false, Text("b")},
        {Text(), Text("a"), Text("b"), 0, false, Text()},
        {Text("Set-Cookie: sid=1; path=/"), Text("set-cookie:"), Text(";"), 0, true,
         Text(" sid=1")},
        {Text("Set-Cookie: sid=1; path=/"), Text("set-cookie:"), Text(";"), 0, false, Text()},
        {Text("Set-Cookie: sid=1; path=/"), Text("Set-Cookie:"), Text(";"), 0, false,
         Text(" sid=1")},
    };
    for (const BetweenRow& row : rows) {
        EXPECT_EQ(text_between(row.text, row.left, row.right, row.start_position, row.ignore_case),
                  row.expected)
            << row.text.bytes() << " between " << row.left.bytes() << " and " << row.right.bytes();
    }
}

}  // namespace
