/*
 * Checks the member-level calls of JsonObject, a JSON document that scripts in its engine reach as
 * the global `da`. Covered are listing member names and leaf values, counting arrays, appending
 * and setting items, removing members, writing numbers, taking out sub-documents and serialising
 * with to_json and to_json_at. Paths are member expressions relative to the document, such as
 * `o.c` or `abc[1]`, and item indexes count from 0. Text values holding a single quote, CR or LF
 * are refused, while raw values are evaluated as script.
 */
#include "json_object.h"

#include <gtest/gtest.h>

#include "json_fixture.h"
#include "text.h"
#include "text_printer.h"

namespace {

// Builds the expected TextList from ASCII literals.
TextList list(std::initializer_list<const char*> items) {
    TextList out;
    for (const char* item : items) {
        out.append(t(item));
    }
    return out;
}

// Members keep their creation order whether they came from parsing or from set and set_number, and
// leaf_values from the document with recursion collects strings, numbers and booleans in that
// order, skipping null.
TEST(JsonObjectMembers, MembersKeepTheirCreationOrder) {
    JsonObject doc = parsed(R"({"zeta":1,"alpha":"a","mid":{"k":true},"none":null})");
    doc.set(t("beta"), t("b"));
    doc.set_number(t("aa"), 2);
    TextList names;
    EXPECT_EQ(doc.member_names(names), 6);
    EXPECT_EQ(names, list({"zeta", "alpha", "mid", "none", "beta", "aa"}));
    EXPECT_EQ(doc.to_json(),
              t(R"({"zeta":1,"alpha":"a","mid":{"k":true},"none":null,"beta":"b","aa":2})"));
    TextList leaves;
    EXPECT_EQ(doc.leaf_values(leaves, Text(), true), 5);
    EXPECT_EQ(leaves, list({"1", "a", "true", "b", "2"}));
}

// Only an object yields names: arrays, strings and missing paths give 0 and an empty list.
// Function members are left out, and a name holding CR LF comes back as two entries split at the
// line break.
TEST(JsonObjectMembers, MemberNamesListsObjectsOnly) {
    JsonObject doc = parsed(R"({"list":[1,2],"text":"x","o":{"a":null,"b":1}})");
    doc.set_expression(t("o.f"), t("(function () {})"));
    doc.set_expression(t("o['two\\r\\nlines']"), t("1"));
    struct Case {
        const char* path;
        TextList names;
    };
    const Case cases[] = {
        {"list", {}},
        {"text", {}},
        {"missing", {}},
        {"missing.deeper", {}},
        {"o", list({"a", "b", "two", "lines"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The list starts non-empty to show that member_names replaces its contents rather than
        // adding to them.
        TextList names = list({"left", "over"});
        EXPECT_EQ(doc.member_names(names, t(c.path)), c.names.count());
        EXPECT_EQ(names, c.names);
    }
}

// count gives an array's length and 0 for anything else, including an object with a length member,
// a missing path and the object document itself.
TEST(JsonObjectMembers, CountIsTheLengthOfAnArray) {
    JsonObject doc = parsed(R"({"three":[1,2,3],"empty":[],"o":{"length":4},"s":"abc","n":7})");
    const std::pair<const char*, int> cases[] = {{"three", 3}, {"empty", 0},   {"o", 0}, {"s", 0},
                                                 {"n", 0},     {"missing", 0}, {"", 0}};
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(doc.count(t(path)), expected) << path;
    }
}

// append turns a missing or non-array member into an empty array, then adds the value, as a string
// unless `raw`, where it is evaluated as script. A refused text leaves the document untouched, but
// an empty or failing raw value leaves the new empty array behind.
TEST(JsonObjectMembers, AppendMakesAnArrayAndAddsTheValue) {
    struct Case {
        const char* value;
        bool raw;
        bool at_front;
        bool result;
        const char* json;
    };
    const Case cases[] = {
        {"x", false, false, true, R"({"list":["a","b"],"o":{"k":1},"new":["x"]})"},
        {R"(\n)", false, false, true, R"({"list":["a","b"],"o":{"k":1},"new":["\n"]})"},
        {"it's", false, false, false, R"({"list":["a","b"],"o":{"k":1}})"},
        {"two\nlines", false, false, false, R"({"list":["a","b"],"o":{"k":1}})"},
        {"two\rlines", false, false, false, R"({"list":["a","b"],"o":{"k":1}})"},
        {"a');da.pwned=('1", false, false, false, R"({"list":["a","b"],"o":{"k":1}})"},
        {"\x80');da.pwned=('1", false, true, false, R"({"list":["a","b"],"o":{"k":1}})"},
        {R"({"k":[1]})", true, false, true, R"({"list":["a","b"],"o":{"k":1},"new":[{"k":[1]}]})"},
        {"5", true, false, true, R"({"list":["a","b"],"o":{"k":1},"new":[5]})"},
        {"", true, false, false, R"({"list":["a","b"],"o":{"k":1},"new":[]})"},
        // Valid text whose raw value fails: the member has already become an array.
        {"missing.x", true, false, false, R"({"list":["a","b"],"o":{"k":1},"new":[]})"},
    };
    // A fresh document for each case keeps one failed append from affecting the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        JsonObject doc = parsed(R"({"list":["a","b"],"o":{"k":1}})");
        EXPECT_EQ(doc.append(t(c.value), t("new"), c.raw, c.at_front), c.result);
        EXPECT_EQ(doc.to_json(), t(c.json));
    }
    // at_front puts the value first; an object member is replaced by an array holding the value,
    // and a path with a missing parent gives false.
    JsonObject doc = parsed(R"({"list":["a","b"],"o":{"k":1}})");
    EXPECT_TRUE(doc.append(t("front"), t("list"), false, true));
    EXPECT_TRUE(doc.append(t("end"), t("list")));
    EXPECT_TRUE(doc.append(t("x"), t("o")));
    EXPECT_EQ(doc.to_json(), t(R"({"list":["front","a","b","end"],"o":["x"]})"));
    EXPECT_FALSE(doc.append(t("x"), t("missing.list")));
}

// Without the third argument get_item gives only string items, unquoted, so the number 5 gives
// empty text; with it, any item comes back as JSON text. Past the end both give empty text.
TEST(JsonObjectMembers, ItemsReadWriteAndRemoveByScriptIndex) {
    JsonObject doc = parsed(R"({"l":["a",5,null,{"k":"v"}],"abc":["a","b","c"]})");
    EXPECT_EQ(doc.get_item(0, t("l")), t("a"));
    EXPECT_EQ(doc.get_item(1, t("l")), Text());
    EXPECT_EQ(doc.get_item(1, t("l"), true), t("5"));
    EXPECT_EQ(doc.get_item(0, t("l"), true), t(R"("a")"));
    EXPECT_EQ(doc.get_item(2, t("l"), true), t("null"));
    EXPECT_EQ(doc.get_item(3, t("l"), true), t(R"({"k":"v"})"));
    EXPECT_EQ(doc.get_item(4, t("l")), Text());
    EXPECT_EQ(doc.get_item(4, t("l"), true), Text());

    // set_item past the end pads the array with null up to the index, so index 5 on two items
    // gives six.
    JsonObject short_list = parsed(R"(["a","b"])");
    EXPECT_TRUE(short_list.set_item(5, Text(), t("z")));
    EXPECT_EQ(short_list.count(), 6);
    EXPECT_EQ(short_list.to_json(), t(R"(["a","b",null,null,null,"z"])"));
    // Texts with a quote or CR are refused and the array stays as it was; an empty raw value and a
    // missing path also fail.
    EXPECT_FALSE(short_list.set_item(0, Text(), t("it's")));
    EXPECT_FALSE(short_list.set_item(0, Text(), t("x'; da[1] = 'pwned'; '")));
    EXPECT_FALSE(short_list.set_item(0, Text(), t("x\r")));
    EXPECT_EQ(short_list.to_json(), t(R"(["a","b",null,null,null,"z"])"));
    EXPECT_FALSE(short_list.set_item(0, Text(), Text(), true));
    EXPECT_FALSE(short_list.set_item(0, t("missing"), t("x")));
    // The raw value is stored as the evaluated array, and to_json_at reads it back by the path [1]
    // relative to the document.
    EXPECT_TRUE(short_list.set_item(1, Text(), t("[1]"), true));
    EXPECT_EQ(short_list.to_json_at(t("[1]")), t("[1]"));

    struct Case {
        int index;
        const char* json;
    };
    // remove_item deletes an item inside the array and closes the gap; -1 and an index past the
    // end change nothing.
    const Case removals[] = {{1, R"(["a","c"])"}, {-1, R"(["a","b"])"}, {3, R"(["a","b","c"])"}};
    for (const Case& c : removals) {
        SCOPED_TRACE(c.index);
        JsonObject letters = parsed(R"(["a","b","c"])");
        letters.remove_item(c.index);
        EXPECT_EQ(letters.to_json(), t(c.json));
    }
    // l[3] holds an object, not an array, so remove_item fails there.
    EXPECT_FALSE(doc.remove_item(0, t("l[3]")));

    // remove on an array item leaves a null hole and keeps the length at 3; removing a missing
    // member succeeds, while a path whose parent is missing fails.
    EXPECT_TRUE(doc.remove(t("abc[1]")));
    EXPECT_EQ(doc.count(t("abc")), 3);
    EXPECT_EQ(doc.to_json_at(t("abc")), t(R"(["a",null,"c"])"));
    EXPECT_TRUE(doc.remove(t("no_such_member")));
    EXPECT_FALSE(doc.remove(t("no_such.member")));
    EXPECT_TRUE(doc.remove(t("l")));
    EXPECT_EQ(doc.to_json(), t(R"({"abc":["a",null,"c"]})"));
}

// set_number keeps 13 significant digits, so 1234567890123456 is written as 1234567890123000 and
// 1/3 as 0.3333333333333, and refuses infinity, NaN and a missing parent. For 0 it returns false
// yet the member is still written, as to_json shows.
TEST(JsonObjectMembers, NumbersAreWrittenWithThirteenDigits) {
    JsonObject doc;
    EXPECT_FALSE(doc.set_number(t("zero"), 0));
    EXPECT_EQ(doc.type_of(t("zero")), 2);
    EXPECT_TRUE(doc.set_number(t("big"), 1234567890123456.0));
    EXPECT_TRUE(doc.set_number(t("small"), -1.5e-20));
    EXPECT_TRUE(doc.set_number(t("third"), 1.0 / 3));
    EXPECT_FALSE(doc.set_number(t("inf"), std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(doc.set_number(t("nan"), std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(doc.set_number(t("no.parent"), 1));
    EXPECT_EQ(doc.to_json(),
              t(R"({"zero":0,"big":1234567890123000,"small":-1.5e-20,"third":0.3333333333333})"));
    // get_number reads back the stored, already shortened value, and 0 for a missing member.
    EXPECT_EQ(doc.get_number(t("third")), 0.3333333333333);
    EXPECT_EQ(doc.get_number(t("missing")), 0);
    // to_json_at gives empty text for a missing member but 'null' for a member holding null.
    EXPECT_EQ(doc.to_json_at(t("missing")), Text());
    doc.set_expression(t("nothing"), t("null"));
    EXPECT_EQ(doc.to_json_at(t("nothing")), t("null"));
}

// get_object gives a separate document, so later changes to the part and to the parent do not
// reach each other.
TEST(JsonObjectMembers, SubDocumentsLiveInEnginesOfTheirOwn) {
    JsonObject doc = parsed(R"({"o":{"a":1},"list":[{"b":2},"1+2"],"text":"plain words"})");

    JsonObject part = doc.get_object(t("o"));
    part.set(t("a"), t("changed"));
    doc.set(t("o.c"), t("added"));
    EXPECT_EQ(part.to_json(), t(R"({"a":"changed"})"));
    EXPECT_EQ(doc.to_json_at(t("o")), t(R"({"a":1,"c":"added"})"));

    // A string item is evaluated as script, so '1+2' gives the document 3; a missing item, a
    // missing member and a string that is not a valid script all give a document that does not
    // exist.
    EXPECT_EQ(doc.get_item_object(0, t("list")).to_json(), t(R"({"b":2})"));
    EXPECT_EQ(doc.get_item_object(1, t("list")).to_json(), t("3"));
    EXPECT_FALSE(doc.get_item_object(2, t("list")).exists(Text()));
    EXPECT_FALSE(doc.get_object(t("missing")).exists(Text()));
    EXPECT_FALSE(doc.get_object(t("text")).exists(Text()));
}

// leaf_values collects strings, numbers and booleans, skipping null and empty strings, and enters
// nested arrays and objects only when `recursive`; it clears the list first.
TEST(JsonObjectMembers, LeafValuesListStringsNumbersAndBooleans) {
    JsonObject doc = parsed(R"({"mixed":[1,[2,3],"x",true,null],"o":{"n":1.5,"t":true,"e":""},)"
                            R"("only_empty":[""],"huge":1e21})");
    struct Case {
        const char* path;
        bool recursive;
        TextList leaves;
    };
    const Case cases[] = {
        {"mixed", false, list({"1", "x", "true"})},
        {"mixed", true, list({"1", "2", "3", "x", "true"})},
        {"o", false, list({"1.5", "true"})},
        {"only_empty", false, {}},
        {"missing", true, {}},
        {"missing.x", true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TextList leaves = list({"left over"});
        EXPECT_EQ(doc.leaf_values(leaves, t(c.path), c.recursive), c.leaves.count());
        EXPECT_EQ(leaves, c.leaves);
    }
    TextList leaves;
    doc.set(t("parts.a"), Text());
    doc.set(t("parts"), t(R"({"a":"one"})"), true);
    doc.set(t("parts.b"), text_literal("x[2020年7月20日20时0分0秒]y"));
    doc.set(t("parts.c"), t(R"(back\slash)"));
    // leaf_values recurses by default; as the expected list shows, the bracketed part of parts.b
    // does not come back, leaving 'x' and 'y' as two leaves, while the backslash in parts.c is
    // kept.
    EXPECT_EQ(doc.leaf_values(leaves, t("parts")), 4);
    EXPECT_EQ(leaves, list({"one", "x", "y", R"(back\slash)"}));
}

// Each call taking a path must leave the caller's Text as it was, and the calls through it still
// take effect: 2 is appended, then item 0 becomes 0.
TEST(JsonObjectMembers, PathsOfTheCallerStayAsTheyWere) {
    JsonObject doc = parsed(R"({"data":{"list":[1]}})");
    const Text path = t("data.list");
    TextList out;
    doc.member_names(out, path);
    doc.count(path);
    doc.append(t("2"), path, true);
    doc.get_item(0, path);
    doc.set_item(0, path, t("0"), true);
    doc.leaf_values(out, path);
    doc.to_json_at(path);
    EXPECT_EQ(path, t("data.list"));
    EXPECT_EQ(doc.to_json_at(path), t("[0,2]"));
}

// script_engine gives a handle to the engine holding `da`; after parse replaces doc's content,
// that handle still reads the earlier `da`, where b is 2.
TEST(JsonObjectMembers, TheEngineReferenceReachesTheDocument) {
    JsonObject doc = parsed(R"({"a":1})");
    ScriptEngine engine = doc.script_engine();
    engine.eval(t("da.b = da.a + 1"));
    EXPECT_EQ(doc.get(t("b")), t("2"));
    doc.parse(t("{}"));
    EXPECT_EQ(engine.eval_text(t("da.b")), t("2"));
}

}  // namespace
