/*
 * Tests normalise_header_lines, capitalise_first and header_value with fixed rows. Normalising
 * keeps only lines with a colon, joins them with CR LF and leaves none at the end. It capitalises
 * the first letter of each "-"-separated word of a name. A random test checks it, byte for byte,
 * against a composition of the text routines over inputs built to put lead bytes before CR, ":"
 * and "-".
 */
#include "header_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "text_printer.h"
#include "text_slicing.h"

namespace {

struct Row {
    const char* in;
    const char* out;
};

// "a: 1\r\nno colon\r\n\r\nb: 2\r\n" loses the colonless and empty lines and the trailing CR LF,
// giving "A: 1\r\nB: 2".
TEST(HeaderLines, NormaliseCapitalisesNamesOnly) {
    const std::vector<Row> rows = {
        {"accept: */*\r\ncontent-type: text/html\r\n", "Accept: */*\r\nContent-Type: text/html"},
        {"x-requested-with: com.android.browser", "X-Requested-With: com.android.browser"},
        {"USER-agent: a-b", "USER-Agent: a-b"},
        {"a: 1\r\nno colon\r\n\r\nb: 2\r\n", "A: 1\r\nB: 2"},
        {"a:1\r\nb :2", "A:1\r\nB :2"},
        {"a: b:c-d", "A: b:c-d"},
        {": v", ": v"},
        {"x-: v", "X-: v"},
        {"a--b: v", "A--B: v"},
        {"-a: v", "-A: v"},
        {"-: v", "-: v"},
        {"1a: v", "1a: v"},
        {" a: v", " a: v"},
        {"\xD6\xD0-a: v", "\xD6\xD0-A: v"},
        // Only CR LF separates lines.
        {"a: 1\nb: 2", "A: 1\nb: 2"},
        {"a: 1\rb: 2", "A: 1\rb: 2"},
        {"", ""},
        {"no colon\r\nat all\r\n", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(normalise_header_lines(Text(row.in)), Text(row.out)) << row.in;
    }
}

/// Normalising as the text routines compose it: split the block at CR LF, keep the lines
/// with a colon, split each name at "-" and capitalise every word.
Text normalise_by_text_routines(const Text& headers) {
    Text block;
    for (const Text& line : split_text(headers, Text("\r\n"))) {
        const int colon = find_text(line, Text(":"));
        if (colon == -1) {
            continue;
        }
        // find_text counts from 1, so colon - 1 is the name's length: for "ab: v", colon is 3 and
        // the name is "ab".
        const Text name = text_left(line, colon - 1);
        Text joined;
        for (const Text& word : split_text(name, Text("-"))) {
            joined += capitalise_first(word) + Text("-");
        }
        // For "a--b" the words "a", "", "b" join to "A--B-", and the trailing "-" is cut to
        // "A--B". A name without "-" is just capitalised.
        joined = find_text(name, Text("-")) == -1 ? capitalise_first(name)
                                                  : text_left(joined, text_length(joined) - 1);
        // joined is as long as name, so the rest of the line is taken by length: "a-b: v" keeps
        // its last 6 - 3 bytes, ": v".
        block += joined + text_right(line, text_length(line) - text_length(joined)) + Text("\r\n");
    }
    return text_left(block, text_length(block) - 2);
}

TEST(HeaderLines, NormaliseSplitsAsTheTextRoutinesDoWhateverTheBytes) {
    // Lead bytes before CR, ":" and "-" are where a byte-wise split would differ.
    constexpr std::string_view alphabet = "ab-: \r\n\x81\xA0\xD6";
    // The fixed seed keeps the 20000 inputs the same on every run; each is 0 to 23 bytes drawn
    // from the alphabet.
    std::mt19937 random(20261212);
    for (int n = 0; n < 20000; ++n) {
        std::string bytes(random() % 24, ' ');
        for (char& c : bytes) {
            c = alphabet[random() % alphabet.size()];
        }
        ASSERT_EQ(normalise_header_lines(Text(bytes)), normalise_by_text_routines(Text(bytes)))
            << testing::PrintToString(bytes);
    }
}

// Only a first byte from a to z changes; "{", the byte after "z", stays.
TEST(HeaderLines, CapitaliseFirstTouchesOnlyAnAsciiFirstLetter) {
    const std::vector<Row> rows = {
        {"a", "A"}, {"aBc", "ABc"}, {"Ab", "Ab"}, {"1a", "1a"}, {"\xD6\xD0z", "\xD6\xD0z"},
        {"", ""},   {"z", "Z"},     {"{", "{"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(capitalise_first(Text(row.in)), Text(row.out)) << row.in;
    }
}

struct ValueRow {
    const char* headers;
    const char* name;
    const char* value;
};

// A line matches by its start, so "Connection-Extra" stops the search with no value. The value
// follows ": " with one space taken off, and "Connection:none" gives nothing.
TEST(HeaderLines, ValueOfTheFirstLineStartingWithTheName) {
    const std::vector<ValueRow> rows = {
        {"Connection: keep-alive\r\nAccept: */*", "Connection", "keep-alive"},
        {"Accept: */*\r\nConnection: close\r\n", "Connection", "close"},
        {"connection: close", "Connection", ""},
        // The first line matches by its start and ends the search.
        {"Connection-Extra: x\r\nConnection: close", "Connection", ""},
        {"Connection:  two", "Connection", " two"},
        {"Connection:none", "Connection", ""},
        {"Connection: a Connection: b", "Connection", "b"},
        {"Host: h\r\nX: y", "", "h"},
        {"", "Connection", ""},
        {"", "", ""},
    };
    for (const ValueRow& row : rows) {
        EXPECT_EQ(header_value(Text(row.headers), Text(row.name)), Text(row.value)) << row.headers;
    }
}

}  // namespace
