/*
 * Table-driven tests of the cookie helpers. merge_cookies rewrites both of its arguments, and
 * cookie_name and has_cookie_named read names. dedupe_items drops repeated items, and find_item
 * gives positions starting at 1. split_chars breaks bytes into characters: any byte from 0x81 up
 * takes the next byte with it, even CR, while 0x80 stands alone.
 */
#include "cookie_list.h"

#include <gtest/gtest.h>

#include <vector>

#include "text_printer.h"

namespace {

// Builds the list in order; an empty vector gives an empty list, which the SplitRow with no items
// relies on.
TextList list_of(const std::vector<const char*>& items) {
    TextList list;
    for (const char* item : items) {
        list.append(Text(item));
    }
    return list;
}

// sent and received are inputs. merged is the expected return, and sent must equal it after the
// call. received_after is what received holds after the call.
struct MergeRow {
    const char* sent;
    const char* received;
    const char* merged;
    const char* received_after;
};

TEST(CookieList, MergeCookies) {
    const std::vector<MergeRow> rows = {
        {"a=1; b=2", "b=3; c=4", "b=3; c=4; a=1", "b=3; c=4"},
        {"a=1; b=2", "a=deleted", "b=2", "a=deleted"},
        {"a=deleted; b=2", "", "b=2", ""},
        {"a=deleted; b=2", "c=1", "c=1; b=2", "c=1"},
        {"a=DELETED", "", "a=DELETED", ""},
        {"deleted; =deleted", "", "deleted", ""},
        {"a=1; a=2", "", "a=1", ""},
        {"", "a=1; a=2", "a=1; a=2", "a=1; a=2"},
        {"", "a=1; a=1", "a=1", "a=1; a=1"},
        {"", "a=1; b=deleted", "a=1", "a=1; b=deleted"},
        {"a=1; b=2;", "", "a=1; b=2", ""},
        {"a=1; b=2; ", "", "a=1; b=2", ""},
        {"  a=1\xA1\xA1 ", "", "a=1", ""},
        {"x=1", " b=3;", "b=3; x=1", "b=3; "},
        {"x=1", "b=3;  ", "b=3; x=1", "b=3; "},
        {"a=1;b=2", "a=3", "a=3", "a=3"},  // one item, named a
        {"A=1", "a=2", "a=2; A=1", "a=2"},
        {"", "", "", ""},
        {"; a=1", "", "; a=1", ""},
        {"a=1; ; b=2", "", "a=1; ; b=2", ""},
        {"; ; a=1", "", "; a=1", ""},
        {"a=1; ; ", "", "a=1", ""},
        {"a=1; ;", "", "a=1", ""},
        {" a =1", "a=2", "a=2", "a=2"},
        // An empty received item stays where another item follows it, and its empty name
        // matches a sent item without a name.
        {"c", "; ", "; c", "; "},
        {"c=3", "a=1; ; ", "a=1; ; c=3", "a=1; ; "},
        {"=", "; ", "", "; "},
    };
    // For "a=1; b=2" + "b=3; c=4", the received items come first, then sent items whose name is
    // not among them: a=1 stays and b=2 goes, giving "b=3; c=4; a=1". Items valued exactly
    // "deleted" leave the result but not received, and only trailing separators are trimmed from
    // received.
    for (const MergeRow& row : rows) {
        Text sent(row.sent);
        Text received(row.received);
        const Text merged = merge_cookies(sent, received);
        EXPECT_EQ(merged, Text(row.merged)) << row.sent << " + " << row.received;
        EXPECT_EQ(sent, merged) << row.sent << " + " << row.received;
        EXPECT_EQ(received, Text(row.received_after)) << row.sent << " + " << row.received;
    }
}

// cookie_name trims spaces and leading \xA1\xA1 pairs around the part before the first "=", so
// "a=b=c" gives "a". has_cookie_named compares that name exactly and case-sensitively with the
// given name, which is not trimmed.
TEST(CookieList, CookieNameAndLookup) {
    EXPECT_EQ(cookie_name(Text(" a =1")), Text("a"));
    EXPECT_EQ(cookie_name(Text(" abc ")), Text("abc"));
    EXPECT_EQ(cookie_name(Text("=x")), Text());
    EXPECT_EQ(cookie_name(Text("a=b=c")), Text("a"));
    EXPECT_EQ(cookie_name(Text("\xA1\xA1n=1")), Text("n"));
    EXPECT_EQ(cookie_name(Text()), Text());

    const TextList list = list_of({" a=1", "b=2", "noequals"});
    EXPECT_TRUE(has_cookie_named(list, Text("a")));
    EXPECT_TRUE(has_cookie_named(list, Text("noequals")));
    EXPECT_FALSE(has_cookie_named(list, Text(" a")));  // the name given is not trimmed
    EXPECT_FALSE(has_cookie_named(list, Text("B")));
    EXPECT_FALSE(has_cookie_named(TextList(), Text()));
}

struct DedupeRow {
    const char* text;
    const char* separator;
    const char* expected;
};

// dedupe_items keeps the first of equal items, case-sensitively. With an empty separator the items
// are split_chars characters, so "abca" gives "abc" and CR LF counts as one item. The one-argument
// call behaves as an empty separator.
TEST(CookieList, DedupeItems) {
    const std::vector<DedupeRow> rows = {
        {"a; b; a", "; ", "a; b"},
        {"A; a", "; ", "A; a"},
        {"; ; a", "; ", "; a"},
        {"a; b; ", "; ", "a; b"},
        {"", "; ", ""},
        {"abca", "", "abc"},
        {"\xD6\xD0\xD6\xD0x", "", "\xD6\xD0x"},
        {"a\r\na\r\n", "", "a\r\n"},
        {"", "", ""},
    };
    for (const DedupeRow& row : rows) {
        EXPECT_EQ(dedupe_items(Text(row.text), Text(row.separator)), Text(row.expected))
            << row.text;
    }
    EXPECT_EQ(dedupe_items(Text("aba")), Text("ab"));
}

struct SplitRow {
    const char* text;
    std::vector<const char*> items;
};

// The "left over" entry must vanish: split_chars replaces the list's content and returns the new
// count.
TEST(CookieList, SplitChars) {
    const std::vector<SplitRow> rows = {
        {"a\r\nb", {"a", "\r\n", "b"}},
        {"a\r", {"a", "\r"}},
        {"\n\r", {"\n", "\r"}},
        {"\x80z", {"\x80", "z"}},  // 128 stands alone
        {"\x81z", {"\x81z"}},
        {"\xD6\xD0", {"\xD6\xD0"}},
        {"a\xD6", {"a", "\xD6"}},
        {"\x81\r\n", {"\x81\r", "\n"}},
        {"", {}},
    };
    for (const SplitRow& row : rows) {
        TextList items = list_of({"left over"});
        EXPECT_EQ(split_chars(Text(row.text), items), static_cast<int>(row.items.size()))
            << row.text;
        EXPECT_EQ(items, list_of(row.items)) << row.text;
    }
}

// find_item returns the 1-based position of the first exact match, or -1 if none; empty text
// matches an empty item.
TEST(CookieList, FindItem) {
    const TextList list = list_of({"a", "", "b", "a"});
    EXPECT_EQ(find_item(list, Text("a")), 1);
    EXPECT_EQ(find_item(list, Text()), 2);
    EXPECT_EQ(find_item(list, Text("b")), 3);
    EXPECT_EQ(find_item(list, Text("A")), -1);
    EXPECT_EQ(find_item(TextList(), Text()), -1);
}

}  // namespace
