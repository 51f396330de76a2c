/*
 * Checks ScriptEngine through its public calls. create builds an engine, or the empty engine when
 * the memory cap is too small to build a heap. add_code and add_compiled run scripts whose
 * declarations stay global, and eval, eval_bool, eval_number and eval_text run code and convert
 * its last value. A failing script reports false, 0 or an empty Text, and changes made before the
 * failure stay. Texts pass between C++ and script as code page 936, and copies of an engine share
 * one heap.
 */
#include "script_engine.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "text.h"

namespace {

// Builds a Text from an ASCII literal so each case below reads as plain script code.
Text t(const char* ascii) {
    return Text(ascii);
}

// add_code runs at global scope, so `a` and `twice` stay for the later calls, and `b` declared
// through eval is global too: 2 + twice(2) = 6.
TEST(ScriptEngine, GlobalsOutliveTheCallThatDeclaredThem) {
    ScriptEngine engine = ScriptEngine::create();
    ASSERT_FALSE(engine.empty());
    EXPECT_TRUE(engine.add_code(t("var a = 2; function twice(x) { return 2 * x; }")));
    engine.eval(t("var b = twice(a)"));
    EXPECT_EQ(engine.eval_number(t("a + b")), 6);
    // Eval takes statements too and gives the value of the last expression.
    EXPECT_EQ(engine.eval_text(t("var c = 'x'; if (b > 3) { c = c + b } c")), t("x4"));
}

// Each literal is evaluated once per conversion, and the rows follow the conversions the engine
// applies: '12' reads as the number 12 but 'abc', objects and arrays read as 0, and null and
// undefined give an empty text rather than their names.
TEST(ScriptEngine, ConvertsValuesAsTheCallerReadsThem) {
    ScriptEngine engine = ScriptEngine::create();
    struct Case {
        const char* code;
        bool as_bool;
        double as_number;
        const char* as_text;
    };
    // 1e21 shows the text form uses the script's own number formatting, '1e+21', and NaN is false
    // as a bool.
    const Case cases[] = {
        {"1.5", true, 1.5, "1.5"},
        {"0", false, 0, "0"},
        {"1e21", true, 1e21, "1e+21"},
        {"true", true, 1, "true"},
        {"false", false, 0, "false"},
        {"'12'", true, 12, "12"},
        {"'abc'", true, 0, "abc"},
        {"''", false, 0, ""},
        {"null", false, 0, ""},
        {"undefined", false, 0, ""},
        {"({})", true, 0, "[object Object]"},
        {"[1, 'a']", true, 0, "1,a"},
        {"NaN", false, std::numeric_limits<double>::quiet_NaN(), "NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(engine.eval_bool(t(c.code)), c.as_bool);
        // A number is handed out as it is, NaN included.
        const double number = engine.eval_number(t(c.code));
        // NaN never compares equal to itself, so that row is checked with isnan instead of
        // EXPECT_EQ.
        if (std::isnan(c.as_number)) {
            EXPECT_TRUE(std::isnan(number)) << number;
        } else {
            EXPECT_EQ(number, c.as_number);
        }
        EXPECT_EQ(engine.eval_text(t(c.code)), t(c.as_text));
    }
}

// Each snippet fails in a different way: bad syntax, an unknown name, a member of null, calling
// undefined, a thrown value, an unclosed parenthesis and an unterminated string. Every call must
// report false, 0 or an empty Text.
TEST(ScriptEngine, ErrorsAreQuietAndKeepEarlierChanges) {
    ScriptEngine engine = ScriptEngine::create();
    const char* failing[] = {"var = 1", "no_such_name",         "null.x", "undefined()", "throw 1",
                             "(",       "var x = 'unterminated"};
    for (const char* code : failing) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(engine.add_code(t(code)));
        EXPECT_FALSE(engine.eval_bool(t(code)));
        EXPECT_EQ(engine.eval_number(t(code)), 0);
        EXPECT_EQ(engine.eval_text(t(code)), Text());
    }
    // The declaration before the failing assignment has already run, so `kept` is still 7
    // afterwards: a failure does not roll back earlier statements.
    EXPECT_FALSE(engine.eval_bool(t("var kept = 7; missing.y = 1")));
    EXPECT_EQ(engine.eval_number(t("kept")), 7);
}

// text_literal gives the code page 936 bytes of four characters; inside the script they become
// four UTF-16 units, the first 0x5F00, and come back out as the same bytes.
TEST(ScriptEngine, TextsCrossAsCodePage936) {
    ScriptEngine engine = ScriptEngine::create();
    const Text chinese = text_literal("开始下载");
    engine.eval(Text("var s = '") + chinese + Text("'"));
    EXPECT_EQ(engine.eval_number(t("s.length")), 4);
    EXPECT_EQ(engine.eval_number(t("s.charCodeAt(0)")), 0x5F00);
    EXPECT_EQ(engine.eval_text(t("s")), chinese);
    // As the expected value shows, the character 0x20AC comes back as the single byte 0x80
    // appended to the converted text.
    EXPECT_EQ(engine.eval_text(t("s + String.fromCharCode(0x20AC)")), chinese + Text("\x80"));
    // Characters that code page 936 lacks come out as "?", one for a surrogate pair.
    EXPECT_EQ(engine.eval_text(t("'a' + String.fromCharCode(9216) + 'b'")), t("a?b"));
    EXPECT_EQ(engine.eval_text(t("String.fromCharCode(0xD83D, 0xDE00) + 'z'")), t("?z"));
    // A lone high surrogate with nothing to pair with also becomes a single '?', and the 'z' after
    // it is kept.
    EXPECT_EQ(engine.eval_text(t("String.fromCharCode(0xD83D) + 'z'")), t("?z"));
}

// A copy reaches the same heap: a global set through the copy is seen by the original, and the
// heap still serves the copy after the original is reset to the empty engine.
TEST(ScriptEngine, CopiesShareOneHeap) {
    ScriptEngine engine = ScriptEngine::create();
    ScriptEngine copy = engine;
    copy.eval(t("var shared = 'yes'"));
    EXPECT_EQ(engine.eval_text(t("shared")), t("yes"));
    engine = ScriptEngine();
    EXPECT_EQ(copy.eval_text(t("shared")), t("yes"));
}

// A default-constructed engine has no heap, and each call fails the same way a failing script
// does; a 1024-byte cap is too small for a heap, so create also gives the empty engine.
TEST(ScriptEngine, EmptyEngineFailsEveryCall) {
    ScriptEngine engine;
    EXPECT_TRUE(engine.empty());
    EXPECT_FALSE(engine.add_code(t("var a = 1")));
    EXPECT_FALSE(engine.eval_bool(t("true")));
    EXPECT_EQ(engine.eval_number(t("1")), 0);
    EXPECT_EQ(engine.eval_text(t("'a'")), Text());
    EXPECT_TRUE(ScriptEngine::create(1024).empty());
}

// compile turns source into a std::string that add_compiled later runs in an engine; the Chinese
// text keeps its code page 936 bytes across the trip.
TEST(ScriptEngine, CompiledProgramsRunAsAddCodeWould) {
    const Text chinese = text_literal("开始下载");
    const std::string program = ScriptEngine::compile(
        Text("var n = 2; function twice(x) { return 2 * x; } var s = '") + chinese + Text("'"));
    ASSERT_FALSE(program.empty());
    ScriptEngine engine = ScriptEngine::create();
    EXPECT_TRUE(engine.add_compiled(program));
    EXPECT_EQ(engine.eval_number(t("twice(n)")), 4);
    EXPECT_EQ(engine.eval_text(t("s")), chinese);
    // Program declarations, not eval ones: they cannot be deleted.
    EXPECT_FALSE(engine.eval_bool(t("delete n")));
    // At global scope `this` is the global object, so the compiled function is one of its members.
    EXPECT_EQ(engine.eval_text(t("typeof this.twice")), t("function"));

    // A compiled program that throws makes add_compiled return false, yet the declaration before
    // the throw is kept.
    const std::string throwing = ScriptEngine::compile(t("var before = 1; throw 1"));
    ASSERT_FALSE(throwing.empty());
    EXPECT_FALSE(engine.add_compiled(throwing));
    EXPECT_EQ(engine.eval_number(t("before")), 1);

    // compile reports a syntax error as an empty string; an empty program, and a real program run
    // in the empty engine, both make add_compiled fail.
    EXPECT_TRUE(ScriptEngine::compile(t("(")).empty());
    EXPECT_FALSE(engine.add_compiled({}));
    EXPECT_FALSE(ScriptEngine().add_compiled(program));
}

TEST(ScriptEngine, ACapNearTheBareHeapGivesTheEmptyEngineOrAQuietOne) {
    // Caps around the size of a bare heap: one too small for it gives the empty engine,
    // never a crash while the heap is built; one just above it may refuse any script, but
    // quietly.
    int made = 0;
    // Caps run from 24 KiB to 192 KiB in 2 KiB steps, 85 values; once one cap gives an engine,
    // `made` is above 0 and any later empty engine fails the check, so the cap that works must be
    // a threshold.
    for (std::size_t cap = std::size_t{24} << 10; cap <= std::size_t{192} << 10; cap += 2048) {
        SCOPED_TRACE(cap);
        ScriptEngine engine = ScriptEngine::create(cap);
        if (engine.empty()) {
            EXPECT_EQ(made, 0) << "a smaller cap gave an engine";
            continue;
        }
        ++made;
        // Both scripts grow without end, so each must stop on the cap and report false; the
        // globals are then dropped so the engine can be used again.
        EXPECT_FALSE(engine.add_code(t("var grow = 'x'; for (;;) { grow = grow + grow }")));
        EXPECT_FALSE(engine.eval_bool(t("var list = []; for (;;) { list.push({}) }")));
        engine.eval(t("grow = null; list = null"));
        // The result is not checked: this close to the bare heap even this call may fail, as long
        // as it returns.
        engine.eval_text(t("'still ' + 'here'"));
    }
    EXPECT_GT(made, 0);
    // At 192 KiB there is room left after the failing script to build and return a new string,
    // which is checked this time.
    ScriptEngine roomy = ScriptEngine::create(std::size_t{192} << 10);
    EXPECT_FALSE(roomy.add_code(t("var grow = 'x'; for (;;) { grow = grow + grow }")));
    roomy.eval(t("grow = null"));
    EXPECT_EQ(roomy.eval_text(t("'still ' + 'here'")), t("still here"));
}

// With a 2 MiB cap the doubling string runs out of room; the failure stays with that script, and
// once `grow` is dropped later calls succeed.
TEST(ScriptEngine, MemoryCapStopsAScriptAndTheEngineGoesOn) {
    ScriptEngine engine = ScriptEngine::create(std::size_t{2} << 20);
    ASSERT_FALSE(engine.empty());
    EXPECT_FALSE(engine.add_code(t("var grow = 'x'; for (;;) { grow = grow + grow }")));
    engine.eval(t("grow = null"));
    EXPECT_EQ(engine.eval_text(t("'still ' + 'here'")), t("still here"));
}

}  // namespace
