/*
 * Loads the JSON script library into an engine and checks it through eval_text. Covered are the
 * get__ helpers that count arrays, list member names, gather leaf values and merge objects, the
 * toJSONString and parseJSON methods the library adds, and the JSON object it supplies when the
 * engine has none. engine_with_library can run a script before loading, which is how the last test
 * removes the engine's own JSON so the library's version is the one tested.
 */
#include "json_library.h"

#include <gtest/gtest.h>

#include "script_engine.h"
#include "text.h"
#include "text_printer.h"

namespace {

Text t(const char* ascii) {
    return Text(ascii);
}

// A script and the text eval_text must give for it.
struct Case {
    const char* code;
    const char* result;
};

// EXPECT rather than ASSERT, so every case in a list is reported even after one fails, with its
// code in the message.
void expect_results(ScriptEngine& engine, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(engine.eval_text(t(c.code)), t(c.result)) << c.code;
    }
}

// `before` runs first so it can change the globals the library then sees; the default empty script
// must still succeed.
ScriptEngine engine_with_library(const char* before = "") {
    ScriptEngine engine = ScriptEngine::create();
    EXPECT_TRUE(engine.add_code(t(before)));
    load_json_library(engine);
    return engine;
}

// get__count gives the length of real arrays only, 0 for array-like objects, strings and numbers.
// get__name_All joins member names with CR LF, keeping null members but skipping functions.
// get__nodeValue appends string, number and boolean leaves to the global str_all and returns it,
// entering nested objects and arrays only when its second argument is true and skipping null and
// Date values.
TEST(JsonLibrary, CountsListsAndWalksValues) {
    ScriptEngine engine = engine_with_library();
    expect_results(
        engine,
        {
            {"get__count({length: 3}) + ',' + get__count('abc') + ',' + get__count(5)", "0,0,0"},
            {"get__count([]) + ',' + get__count([1, 2, 3])", "0,3"},
            {"get__name_All([1, 2])", ""},
            {"get__name_All({n: 1, z: null, f: function () {}}) == 'n\\r\\nz'", "true"},
            {"var str_all = []; get__nodeValue({s: 'a', o: {i: 'b', j: [2]}, n: 1, z: null}, "
             "false).join('|')",
             "a|1"},
            {"var str_all = []; get__nodeValue({s: 'a', o: {i: 'b', j: [2]}, n: 1, z: null}, "
             "true).join('|')",
             "a|b|2|1"},
            {"str_all = ['kept']; get__nodeValue([true, new Date(0)], true).join('|')",
             "kept|true"},
        });
}

// get__extend merges the second argument into the first and returns that first object: arrays
// append, a non-array source leaves an array target as it was, nested objects merge, and other
// members are replaced or added. A function member is kept when the source gives a non-function,
// while a null member takes whatever the source gives.
TEST(JsonLibrary, ExtendMergesByTheTargetMembersType) {
    ScriptEngine engine = engine_with_library();
    expect_results(
        engine,
        {
            {"var a = [1]; (get__extend(a, [2, 3]) === a) + JSON.stringify(a)", "true[1,2,3]"},
            {"JSON.stringify(get__extend([1], {x: 1}))", "[1]"},
            {"JSON.stringify(get__extend({s: 'x', b: false, o: {p: 1}, l: [1], k: 'keep'}, "
             "{s: 'y', b: true, o: {q: 2}, l: [2], m: 'new'}))",
             R"({"s":"y","b":true,"o":{"p":1,"q":2},"l":[1,2],"k":"keep","m":"new"})"},
            {"var f = function () {}; var o = {f: f}; get__extend(o, {f: 1}); o.f === f", "true"},
            {"JSON.stringify(get__extend({n: 1, z: null}, {n: 2, z: {k: 1}}))",
             R"({"n":2,"z":{"k":1}})"},
        });
}

// With the engine's JSON in place the library keeps it and adds no String.prototype.toJSON, but
// toJSONString and parseJSON become enumerable on objects and strings, so for-in over a plain
// object lists them after its own names.
TEST(JsonLibrary, KeepsTheEnginesOwnJsonAndAddsObjectMethods) {
    ScriptEngine engine = engine_with_library();
    expect_results(engine,
                   {
                       {"JSON.stringify({a: [1, 'x']})", R"({"a":[1,"x"]})"},
                       {"typeof String.prototype.toJSON", "undefined"},
                       {"({a: 1}).toJSONString()", R"({"a":1})"},
                       {"'[1,2]'.parseJSON().length", "2"},
                       {"var names = []; for (var n in {own: 1}) names.push(n); names.join()",
                        "own,toJSONString,parseJSON"},
                   });
}

// The `before` script removes JSON and Date.prototype.toJSON, so the library supplies both while
// its helper names stay out of the global scope. Its stringify drops functions and undefined from
// objects, writes null for them and for non-finite numbers in arrays, escapes control characters,
// 0x7f and 0x2028 but passes other characters through, writes dates in UTC without milliseconds,
// honours indent, key-list and function replacers, and throws an Error with the message
// JSON.stringify for a number replacer.
TEST(JsonLibrary, SuppliesJsonWhereTheEngineHasNone) {
    ScriptEngine engine = engine_with_library("JSON = undefined; delete Date.prototype.toJSON;");
    // Its parse reads 012 as 10 and accepts a number ending in a dot, rejects single-quoted keys
    // with a SyntaxError and bare code with the message JSON.parse, and lets a reviver drop a
    // member by returning undefined.
    expect_results(
        engine,
        {
            {"typeof JSON.stringify + typeof JSON.parse + typeof Date.prototype.toJSON",
             "functionfunctionfunction"},
            {"typeof quote + typeof write + typeof escapable + typeof two_digits",
             "undefinedundefinedundefinedundefined"},
            {"JSON.stringify({f: function () {}, u: undefined, n: 1})", R"({"n":1})"},
            {"JSON.stringify([undefined, function () {}, NaN, Infinity, null, true])",
             "[null,null,null,null,null,true]"},
            {"JSON.stringify({}) + JSON.stringify([]) + JSON.stringify(NaN)", "{}[]null"},
            {"typeof JSON.stringify(undefined) + typeof JSON.stringify(function () {})",
             "undefinedundefined"},
            {R"(JSON.stringify('a\tb\\c"\u0001\u007f\u2028'))", R"("a\tb\\c\"\u0001\u007f\u2028")"},
            {"JSON.stringify(String.fromCharCode(9216, 0x4E2D)) == '\"' + "
             "String.fromCharCode(9216, 0x4E2D) + '\"'",
             "true"},
            {"JSON.stringify({a: [1], b: {}}, null, 2)",
             "{\n  \"a\": [\n    1\n  ],\n  \"b\": {}\n}"},
            {"JSON.stringify({a: 1, b: 2, c: 3}, ['c', 'a', 5])", R"({"c":3,"a":1})"},
            {"JSON.stringify({a: 1, b: 'x'}, function (k, v) { return typeof v == 'number' ? v + 1 "
             ": v })",
             R"({"a":2,"b":"x"})"},
            {"try { JSON.stringify(1, 5) } catch (e) { e.name + ':' + e.message }",
             "Error:JSON.stringify"},
            {"JSON.stringify({d: new Date(Date.UTC(2020, 6, 20, 20, 0, 5))})",
             R"({"d":"2020-07-20T20:00:05Z"})"},
            {"JSON.stringify([new Date(NaN), new String('s'), new Number(2), new Boolean(false)])",
             R"([null,"s",2,false])"},
            {R"(JSON.parse('{"a":[1,"x\\u0041"],"b":012,"c":1.}').a[1])", "xA"},
            {R"(JSON.parse('{"b":012}').b)", "10"},
            {"try { JSON.parse(\"{'a':1}\") } catch (e) { e.name + ':' + e.message }",
             "SyntaxError:JSON.parse"},
            {"try { JSON.parse('alert(1)') } catch (e) { e.message }", "JSON.parse"},
            {"JSON.stringify(JSON.parse('{\"a\":1,\"b\":{\"c\":2}}', function (k, v) { "
             "return k == 'a' ? undefined : v }))",
             R"({"b":{"c":2}})"},
        });
}

}  // namespace
