#include "json_object.h"

#include <gtest/gtest.h>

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
        Text unchanged = t(c.path);
        EXPECT_EQ(doc.exists(unchanged), c.result);
        EXPECT_EQ(unchanged, t(c.path));
    }
}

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
        doc.set(t("data"), t("{}"), true);
        doc.set(path, text);
        EXPECT_EQ(path, t("data.value"));
        EXPECT_EQ(doc.get(path), text);
        EXPECT_EQ(doc.type_of(path), 6);
    }
}

TEST(JsonObject, BackslashesComeOutSingleInJson) {
    JsonObject doc = parsed(R"({"from_parse":"a\\b"})");
    doc.set(t("from_set"), t(R"(c\d)"));
    EXPECT_EQ(doc.to_json(), t(R"({"from_parse":"a\\b","from_set":"c\d"})"));
    EXPECT_EQ(doc.get(t("from_set"), true), t(R"("c\d")"));
    EXPECT_EQ(doc.get(t("from_parse")), t(R"(a\b)"));
    // A U+2400 that came in through a parse is handed out as a backslash too.
    JsonObject placeholder = parsed(R"({"p":"x\u2400y"})");
    EXPECT_EQ(placeholder.get(t("p")), t(R"(x\y)"));
}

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
    EXPECT_FALSE(doc.set_expression(t("x.y"), t("1")));
    EXPECT_TRUE(doc.clear());
    EXPECT_EQ(doc.to_json(), t("{}"));
}

TEST(JsonObject, WithoutAnEngineEveryOperationGivesItsEmptyValue) {
    JsonObject doc(1024);
    EXPECT_TRUE(doc.script_engine().empty());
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

TEST(JsonObject, AHostileTextMeetsTheMemoryCap) {
    JsonObject doc(std::size_t{8} << 20);
    EXPECT_FALSE(doc.parse(t("(function () { var s = 'x'; for (;;) { s = s + s } })()")));
    EXPECT_EQ(doc.to_json(), t("null"));
    EXPECT_TRUE(doc.parse(t(R"({"ok":true})")));
    EXPECT_EQ(doc.get(t("ok")), t("true"));
}

}  // namespace
