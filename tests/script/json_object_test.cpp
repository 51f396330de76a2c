/*
 * Tests JsonObject, a document kept in a script engine under the root name da, covering parse,
 * get, set, path resolution, type codes, copy sharing and the memory cap. Each test builds a
 * document with parse or with the fixture's parsed and t, then checks what reads back against JSON
 * or plain texts. Copies share one engine and its document until one of them parses, which gives
 * that copy its own; clear empties the shared document. Some tests use script_engine to see from
 * script how a stored text looks, and the random test repeats that thousands of times from a fixed
 * seed, so any failure can be reproduced.
 */
#include "json_object.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "codepage.h"
#include "json_fixture.h"
#include "text.h"
#include "text_printer.h"

namespace {

TEST(JsonObject, ReadsTheStreamAddressesOfAnApiReply) {
    JsonObject doc;
    ASSERT_TRUE(doc.parse(
        t(R"({"code":"0","data":{"status":1,"videoUrl":"https:\/\/live.example\/a\/b.m3u8?x=1",)"
          R"("h5VideoUrl":"https:\/\/live.example\/h5.m3u8","title":"\u76f4\u64ad"}})")));
    EXPECT_EQ(doc.get(t("data.videoUrl")), t("https://live.example/a/b.m3u8?x=1"));
    EXPECT_EQ(doc.get(t("data.h5VideoUrl")), t("https://live.example/h5.m3u8"));
    EXPECT_EQ(doc.get(t("data.title")), text_literal("直播"));
}

// A missing link anywhere on the path reads as empty, and so does a null. Any other non-text value
// reads as its script string form, so an array joins with commas and an object gives the default
// object text.
TEST(JsonObject, GetOfVideoUrlFollowsTheValue) {
    struct Case {
        const char* reply;
        const char* video_url;
    };
    const Case cases[] = {
        {R"({"code":1})", ""},
        {R"({"data":null})", ""},
        {R"({"data":{}})", ""},
        {R"({"data":{"videoUrl":null}})", ""},
        {R"({"data":{"videoUrl":5}})", "5"},
        {R"({"data":{"videoUrl":true}})", "true"},
        {R"({"data":{"videoUrl":[1,"a"]}})", "1,a"},
        {R"({"data":{"videoUrl":{}}})", "[object Object]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        JsonObject doc = parsed(c.reply);
        EXPECT_EQ(doc.get(t("data.videoUrl")), t(c.video_url));
    }
}

// parse accepts script expressions, not only strict JSON. Without as_code, a text in single quotes
// has its content evaluated, so '1 + 2' stores 3 and 'word' fails. With as_code the whole text
// runs as code, so 'word' stays a string. A falsy result such as 0 or false still counts as
// success. A failed parse leaves the document null, which is why every rejected case reads back as
// "null".
TEST(JsonObject, ParseAcceptsScriptExpressionsAndRejectsTheRest) {
    struct Case {
        const char* text;
        bool as_code;
        bool result;
        const char* json;
    };
    const Case cases[] = {
        {"", false, false, "null"},
        {"null", false, false, "null"},
        {"<html><body>502 Bad Gateway</body></html>", false, false, "null"},
        {R"({"a":1}})", false, false, "null"},
        {"0", false, true, "0"},
        {"false", false, true, "false"},
        {"{a: 'x', /* comment */ b: [1, 2]}", false, true, R"({"a":"x","b":[1,2]})"},
        {"undefined", false, false, "null"},
        {"'1 + 2'", false, true, "3"},
        {"'word'", false, false, "null"},
        {"'word'", true, true, R"("word")"},
        {"{a: 1}", true, true, R"({"a":1})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        JsonObject doc;
        EXPECT_EQ(doc.parse(t(c.text), c.as_code), c.result);
        EXPECT_EQ(doc.to_json(), t(c.json));
    }
}

// resolve_path puts da in front of any path that does not already start with it, including the
// empty path, and returns whether the result exists. A path that starts with da is tried as it
// stands; on a miss it is prefixed once more, so da.missing becomes da.da.missing. A member
// holding null, such as none, counts as missing, and an index on an object does not exist.
TEST(JsonObject, ResolvePathRewritesPathsBelowTheRoot) {
    struct Case {
        const char* path;
        const char* resolved;
        bool result;
    };
    const Case cases[] = {
        {"", "da", true},
        {"[0]", "da[0]", false},
        {"name", "da.name", true},
        {"data", "da.data", false},
        {"data.videoUrl", "da.data.videoUrl", false},
        {"da", "da", true},
        {"da.name", "da.name", true},
        {"da.missing", "da.da.missing", false},
        {"da.none", "da.da.none", false},
        {"list[1]", "da.list[1]", true},
        {"d", "da.d", false},
    };
    JsonObject doc = parsed(R"({"name":"n","none":null,"list":[1,2]})");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Text path = t(c.path);
        EXPECT_EQ(doc.resolve_path(path), c.result);
        EXPECT_EQ(path, t(c.resolved));
        // exists must answer like resolve_path while leaving its argument exactly as given.
        Text unchanged = t(c.path);
        EXPECT_EQ(doc.exists(unchanged), c.result);
        EXPECT_EQ(unchanged, t(c.path));
    }
}

// set stores texts without interpreting them. Backslashes, both quote kinds, line breaks,
// multi-byte text and the empty text all read back unchanged, and type_of gives 6, the text code.
TEST(JsonObject, PlainTextsRoundTripWhateverTheyHold) {
    const Text texts[] = {
        t(R"(C:\temp\new\x.txt)"),
        t(R"(it's "quoted" \\ and \')"),
        t("line one\r\nline two\nend\r"),
        t("tab\there"),
        text_literal("誠錦 ends in the backslash byte 誠"),
        text_literal("中文\\混合'\"\r\n"),
        Text(),
    };
    JsonObject doc;
    for (const Text& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        const Text path = t("data.value");
        // Each round first resets data to an empty object in JSON mode, so data.value always has
        // an object to land in and no earlier round's value remains.
        doc.set(t("data"), t("{}"), true);
        doc.set(path, text);
        // set must not rewrite the caller's path into its resolved form.
        EXPECT_EQ(path, t("data.value"));
        EXPECT_EQ(doc.get(path), text);
        EXPECT_EQ(doc.type_of(path), 6);
    }
}

// Bytes that the engine's decoder does not join into one character with the byte before:
// 80 is a character of its own, and a lead byte before anything but a second byte stands
// alone (read as "?"). A quote or a backslash after them must still be escaped.
TEST(JsonObject, PlainTextsCannotBreakOutOfTheirLiteral) {
    // Each value tries to end the script literal early and run code after it; the expected
    // read_back shows it stayed data. A byte the decoder cannot pair becomes ?, and nothing else
    // changes.
    struct Case {
        Text value;
        Text read_back;
    };
    const Case cases[] = {
        {t("\x81';da.a=String.fromCharCode(80,87,78);//"),
         t("?';da.a=String.fromCharCode(80,87,78);//")},
        {t("\x80';while(1){};//"), t("\x80';while(1){};//")},
        {t("\x80's price"), t("\x80's price")},
        {t("100\x80\\n"), t("100\x80\\n")},
        {t("\xFF\"\\\x81\r\n\x81"), t("?\"\\?\r\n?")},
        {t("\xA1\\'"), t("?'")},  // A1 5C is one character, which code page 936 lacks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.value));
        JsonObject doc;
        EXPECT_TRUE(doc.set(t("x"), c.value));
        EXPECT_EQ(doc.get(t("x")), c.read_back);
        // Had a value escaped its literal it would have assigned da.a; an empty read shows it did
        // not.
        EXPECT_EQ(doc.to_json_at(t("a")), Text());
        TextList names;
        // x is the only member, so the text created nothing beside it.
        EXPECT_EQ(doc.member_names(names), 1);
    }
}

/// The UTF-16 units of `text` as the engine's decoder reads it, as the script below lists
/// them.
Text decoded_units(const Text& text) {
    // Builds the comma-joined decimal list of the units that gbk_to_utf16 gives, in the same form
    // as the script's u.join(','), so the two compare as texts; an empty input gives the empty
    // text.
    std::string out;
    for (const char16_t unit : gbk_to_utf16(text)) {
        out += (out.empty() ? "" : ",") + std::to_string(static_cast<unsigned>(unit));
    }
    return Text(out);
}

// Fuzzes set, append and set_item with 3000 byte strings of 1 to 16 bytes (1 + round % 16). From
// inside the engine it checks that da.x holds exactly the units the decoder gives and that refused
// writes leave the list untouched.
TEST(JsonObject, RandomBytesArriveInTheEngineAsItDecodesThem) {
    // A fixed seed makes every run draw the same strings, so a failure can be repeated.
    std::mt19937 random(20240612);
    // Weighted towards the bytes that decide where characters start, and those that need
    // escaping; every other non-zero byte turns up too.
    const std::string weighted = "\x80\x81\xA1\xD6\xFE\xFF'\"\\\r\n@~";
    std::uniform_int_distribution<std::size_t> pick(0, weighted.size() - 1);
    std::uniform_int_distribution<int> any_byte(1, 255);
    // coin is 0 one time in three, so about a third of the bytes come from 1..255 and the rest
    // from weighted; zero never appears.
    std::uniform_int_distribution<int> coin(0, 2);
    // Replaces each str_reg match with one backslash, then lists the char codes of the result,
    // comma-joined like decoded_units.
    const Text units_of_x(
        "var s = da.x.replace(str_reg, '\\\\'), u = [];"
        "for (var i = 0; i < s.length; i++) { u.push(s.charCodeAt(i)) } u.join(',')");
    JsonObject doc;
    // The handle is taken once and kept across each clear, so the script sees the same da that doc
    // writes to.
    ScriptEngine engine = doc.script_engine();
    ASSERT_FALSE(engine.empty());
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int n = 1 + round % 16; n > 0; --n) {
            bytes +=
                coin(random) == 0 ? static_cast<char>(any_byte(random)) : weighted[pick(random)];
        }
        const Text value(bytes);
        SCOPED_TRACE(testing::PrintToString(value));
        // clear and set_expression rebuild the same start each round, a list holding one text, so
        // the count and types checked below are exact.
        doc.clear();
        doc.set_expression(t("list"), t("['first']"));

        ASSERT_TRUE(doc.set(t("x"), value));
        ASSERT_EQ(engine.eval_text(units_of_x), decoded_units(value));

        // Unquoted values are refused when they hold a quote or a line break; any other
        // either becomes one more text element or fails, and nothing else changes.
        const bool quotable = bytes.find_first_of("'\r\n") == std::string::npos;
        const bool appended = doc.append(value, t("list"));
        const bool stored = doc.set_item(0, t("list"), value);
        if (!quotable) {
            EXPECT_FALSE(appended);
            EXPECT_FALSE(stored);
        }
        // The count and the typeof pair show that a refused append left nothing behind and an
        // accepted one added a text, never another kind of value.
        EXPECT_EQ(doc.count(t("list")), appended ? 2 : 1);
        EXPECT_EQ(engine.eval_text(t("typeof da.list[0] + typeof da.list[1]")),
                  appended ? t("stringstring") : t("stringundefined"));
        // No value may create or rename members of da; only list and x remain, in that order.
        ASSERT_EQ(engine.eval_text(t("Object.keys(da).join()")), t("list,x"));
        if (!stored) {
            // A refused set_item must leave the first element as it was.
            EXPECT_EQ(doc.get_item(0, t("list")), t("first"));
        }
    }
}

// Texts with backslashes, including a trailing one, must read back unchanged through every plain
// read and survive a round trip through every JSON read: to_json, get in JSON mode on the empty
// path, and to_json_at with no path.
TEST(JsonObject, JsonTextsParseBackToTheStoredTexts) {
    const Text texts[] = {t(R"(C:\new)"), t(R"(a\"b)"), t(R"(trailing\)"), t(R"(\\)")};
    for (const Text& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        JsonObject doc;
        doc.set(t("p"), text);
        // list does not exist yet; append makes it hold one element, which the next set replaces
        // through an index path.
        doc.append(t("x"), t("list"));
        doc.set(t("list[0]"), text);
        // Plain-text reads give the stored text.
        EXPECT_EQ(doc.get(t("p")), text);
        EXPECT_EQ(doc.get_item(0, t("list")), text);
        TextList leaves;
        EXPECT_EQ(doc.leaf_values(leaves, t("list")), 1);
        // The count returned is 1, while the leaf is read at position 1 rather than 0.
        EXPECT_EQ(leaves.at(1), text);
        // JSON reads parse back to it.
        const Text jsons[] = {doc.to_json(), doc.get(Text(), true), doc.to_json_at()};
        for (const Text& json : jsons) {
            JsonObject back;
            ASSERT_TRUE(back.parse(json)) << testing::PrintToString(json);
            EXPECT_EQ(back.get(t("p")), text);
            EXPECT_EQ(back.get_item(0, t("list")), text);
        }
        // In JSON mode the element and the member encode the same text as the same quoted string.
        EXPECT_EQ(doc.get_item(0, t("list"), true), doc.get(t("p"), true));
        EXPECT_EQ(doc.get_object().get(t("p")), text);
        EXPECT_EQ(doc.get_object(t("list")).get_item(0), text);
    }
    // A backslash that came in through a parse, and a U+2400 that did, read the same way.
    JsonObject doc = parsed(R"({"from_parse":"a\\b","placeholder":"x\u2400y"})");
    doc.set(t("from_set"), t(R"(c\d)"));
    // Both backslashes serialize as \\, and so does the parsed U+2400, which then reads back as a
    // plain backslash.
    EXPECT_EQ(doc.to_json(), t(R"({"from_parse":"a\\b","placeholder":"x\\y","from_set":"c\\d"})"));
    EXPECT_EQ(doc.get(t("from_set"), true), t(R"("c\\d")"));
    EXPECT_EQ(doc.get(t("placeholder")), t(R"(x\y)"));
}

// The type codes, as the cases show: 0 for null or a missing member, 1 boolean, 2 number, 4
// object, 5 array and 6 text. -1 means the path cannot be evaluated or the value is of another
// kind: a Date, a function, a step through a missing or null member, or a path containing a space.
// The empty path is the root object.
TEST(JsonObject, TypeOfGivesTheTypeCode) {
    JsonObject doc = parsed(R"({"s":"x","a":[],"o":{},"n":1.5,"b":false,"z":null})");
    doc.set_expression(t("d"), t("new Date(0)"));
    doc.set_expression(t("f"), t("(function () {})"));
    struct Case {
        const char* path;
        int code;
    };
    const Case cases[] = {{"s", 6},          {"a", 5},    {"o", 4},       {"n", 2},
                          {"b", 1},          {"z", 0},    {"missing", 0}, {"o.missing", 0},
                          {"missing.x", -1}, {"z.x", -1}, {"d", -1},      {"f", -1},
                          {"", 4},           {"a b", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(doc.type_of(t(c.path)), c.code);
    }
}

// JSON-mode set merges an object value into an object target member by member. It recurses into
// nested objects, keeps members the value lacks, and lets the value win for texts, booleans,
// numbers and nulls. A non-object target such as a or s is replaced outright. An empty value
// leaves an object target as it is but removes a text target. A quoted value is evaluated, so '1 +
// 1' stores 2.
TEST(JsonObject, JsonModeSetMergesIntoObjectsAndReplacesTheRest) {
    struct Case {
        const char* path;
        const char* value;
        const char* json;
    };
    const Case cases[] = {
        // Missing members added, texts and booleans replaced, objects merged, others kept.
        {"o", R"({"s":"new","b":true,"inner":{"y":2},"added":[1]})",
         R"({"o":{"s":"new","b":true,"inner":{"x":1,"y":2},"f":"keep","n":7,"z":null,"added":[1]},"a":[1],"s":"t"})"},
        // Numbers and nulls in the target take the source's value.
        {"o", R"({"n":8,"z":{"k":1}})",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":8,"z":{"k":1}},"a":[1],"s":"t"})"},
        {"o", "",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[1],"s":"t"})"},
        {"a", "[2,3]",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[2,3],"s":"t"})"},
        {"s", R"({"k":1})",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[1],"s":{"k":1}})"},
        {"s", "",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[1]})"},
        {"m", "'1 + 1'",
         R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[1],"s":"t","m":2})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        JsonObject doc = parsed(
            R"({"o":{"s":"old","b":false,"inner":{"x":1},"f":"keep","n":7,"z":null},"a":[1],"s":"t"})");
        doc.set(t(c.path), t(c.value), true);
        EXPECT_EQ(doc.to_json(), t(c.json));
    }
}

// Copying shares the engine: a write through either copy shows in the other, and clear empties
// both. parse gives the parsing copy a new document, and after that the two are independent.
TEST(JsonObject, CopiesShareTheDocumentUntilOneParses) {
    JsonObject doc = parsed(R"({"a":1})");
    JsonObject copy = doc;
    copy.set(t("b"), t("two"));
    EXPECT_EQ(doc.get(t("b")), t("two"));
    doc.clear();
    EXPECT_EQ(copy.to_json(), t("{}"));
    EXPECT_TRUE(copy.parse(t(R"({"c":3})")));
    EXPECT_EQ(doc.to_json(), t("{}"));
    EXPECT_EQ(copy.to_json(), t(R"({"c":3})"));
    {
        // Dropping the object that parsed first leaves the other's engine alive.
        JsonObject other = copy;
        // Assigning a new object drops copy's hold on the engine; other still reads from it, so
        // the engine lives while any holder remains.
        copy = JsonObject();
        EXPECT_EQ(other.to_json(), t(R"({"c":3})"));
    }
}

TEST(JsonObject, CopiesOfAnUnusedObjectShareOneEngine) {
    // The engine is made on first use; copies taken before it must still share it.
    JsonObject doc;
    JsonObject copy = doc;
    copy.set(t("b"), t("two"));
    EXPECT_EQ(doc.get(t("b")), t("two"));

    // Here the original parses first, so it moves to a new engine while the copy keeps the unused
    // one, which stays empty and sees no later writes from either.
    JsonObject fresh;
    JsonObject fresh_copy = fresh;
    EXPECT_TRUE(fresh.parse(t(R"({"c":3})")));
    EXPECT_EQ(fresh_copy.to_json(), t("{}"));
    fresh_copy.set(t("d"), t("4"));
    EXPECT_EQ(fresh.to_json(), t(R"({"c":3})"));
}

TEST(JsonObject, SetExpressionAndClear) {
    JsonObject doc = parsed(R"({"list":[1,2,3]})");
    EXPECT_TRUE(doc.set_expression(t("total"), t("da.list[0] + da.list[2]")));
    EXPECT_EQ(doc.get(t("total")), t("4"));
    // x is not a member, so x.y has no parent to take the value.
    EXPECT_FALSE(doc.set_expression(t("x.y"), t("1")));
    EXPECT_TRUE(doc.clear());
    EXPECT_EQ(doc.to_json(), t("{}"));
}

// With a cap too small to start an engine, every call fails or gives its empty value, and lists
// passed in come back emptied rather than keeping their old contents.
TEST(JsonObject, WithoutAnEngineEveryOperationGivesItsEmptyValue) {
    // Caps too small for a bare engine, one of them near its size.
    for (const std::size_t cap : {std::size_t{1024}, std::size_t{64} << 10}) {
        SCOPED_TRACE(cap);
        JsonObject doc(cap);
        EXPECT_TRUE(doc.script_engine().empty());
        // The second pass checks that later calls, after a first round of failures, fail the same
        // way.
        for (int pass = 0; pass < 2; ++pass) {
            EXPECT_FALSE(doc.parse(t(R"({"a":1})")));
            EXPECT_FALSE(doc.clear());
            EXPECT_EQ(doc.to_json(), Text());
            EXPECT_FALSE(doc.set(t("a"), t("x")));
            EXPECT_FALSE(doc.set(t("a"), t("{}"), true));
            EXPECT_FALSE(doc.set_expression(t("a"), t("1")));
            Text path = t("a");
            EXPECT_FALSE(doc.resolve_path(path));
            EXPECT_FALSE(doc.exists(t("")));
            EXPECT_EQ(doc.type_of(t("a")), -1);
            EXPECT_EQ(doc.get(t("a")), Text());
            EXPECT_EQ(doc.get(t("a"), true), Text());
            TextList names{t("old")};
            EXPECT_EQ(doc.member_names(names), 0);
            EXPECT_TRUE(names.empty());
            EXPECT_EQ(doc.count(), 0);
            EXPECT_FALSE(doc.get_object().exists(t("")));
            EXPECT_FALSE(doc.append(t("x")));
            EXPECT_FALSE(doc.get_item_object(0).exists(t("")));
            EXPECT_EQ(doc.get_item(0), Text());
            EXPECT_FALSE(doc.set_item(0, t("list"), t("1"), true));
            EXPECT_FALSE(doc.remove_item(0));
            EXPECT_FALSE(doc.remove(t("a")));
            EXPECT_FALSE(doc.set_number(t("a"), 5));
            EXPECT_EQ(doc.get_number(t("a")), 0);
            EXPECT_EQ(doc.to_json_at(), Text());
            TextList leaves{t("old")};
            EXPECT_EQ(doc.leaf_values(leaves), 0);
            EXPECT_TRUE(leaves.empty());
        }
    }
}

TEST(JsonObject, AHostileTextMeetsTheMemoryCap) {
    // A script that keeps doubling a text must reach the 8 MiB cap and fail the parse, leaving
    // null. The same object must then parse normally.
    JsonObject doc(std::size_t{8} << 20);
    EXPECT_FALSE(doc.parse(t("(function () { var s = 'x'; for (;;) { s = s + s } })()")));
    EXPECT_EQ(doc.to_json(), t("null"));
    EXPECT_TRUE(doc.parse(t(R"({"ok":true})")));
    EXPECT_EQ(doc.get(t("ok")), t("true"));
}

}  // namespace
