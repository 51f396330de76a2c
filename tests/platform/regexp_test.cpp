/*
 * Tests RegExp on Text. The ignore_case, multiline and global switches change what a match finds
 * and how many matches there are. Match positions count UTF-16 units and can be converted to byte
 * offsets, and the script dialect's escapes and classes get their own cases. A rejected pattern
 * gives no result, an empty match advances by one character, and replacements expand the $ forms.
 * values() reduces the matches of one execute call to their whole-match text.
 */
#include "regexp.h"

#include <gtest/gtest.h>

#include "text.h"
#include "text_printer.h"

namespace {

Text t(const char* ascii) {
    return Text(ascii);
}

const RegExpSwitches all_on{.ignore_case = true, .multiline = true, .global = true};

// Reads the matches through value(), so it is used only with patterns that compile.
std::vector<Text> values(const RegExp& re, const Text& subject) {
    std::vector<Text> out;
    const auto matches = re.execute(subject);
    for (const RegExpMatch& m : matches.value()) {
        out.push_back(m.value);
    }
    return out;
}

TEST(RegExp, CharsetPatternFindsTheMetaDeclaration) {
    // The lazy ".+?" stops at the first "charset=", an optional non-word character skips a quote,
    // and group 1 takes the name.
    const RegExp re(t("<meta.+?charset=[^\\w]?([-\\w]+)"), all_on);
    struct Case {
        const char* subject;
        const char* charset;
    };
    const Case cases[] = {
        {R"(<html><meta http-equiv="Content-Type" content="text/html; charset=gb2312">)", "gb2312"},
        {R"(<meta charset="utf-8" />)", "utf-8"},
        {R"(<META HTTP-EQUIV="content-type" CONTENT="text/html; CHARSET=GBK">)", "GBK"},
        // "." does not cross a line feed, so the declaration must share the tag's line.
        {"<meta name=x>\ncharset=utf-8", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        const auto matches = re.execute(t(c.subject));
        ASSERT_TRUE(matches.has_value());
        // No match yields an empty Text, which the last case expects.
        const Text found = matches->empty() ? Text() : matches->front().submatches.at(0);
        EXPECT_EQ(found, t(c.charset));
    }
}

TEST(RegExp, SwitchesChangeCaseLinesAndCount) {
    const Text subject("ab\nAB\nab");
    // Without global only the first match is returned; without multiline "^" matches only at the
    // start of the subject.
    EXPECT_EQ(values(RegExp(t("^ab"), {}), subject), std::vector<Text>{t("ab")});
    EXPECT_EQ(values(RegExp(t("^ab"), {.global = true}), subject), std::vector<Text>{t("ab")});
    EXPECT_EQ(values(RegExp(t("^ab"), {.multiline = true, .global = true}), subject),
              (std::vector<Text>{t("ab"), t("ab")}));
    EXPECT_EQ(values(RegExp(t("^ab"), all_on), subject),
              (std::vector<Text>{t("ab"), t("AB"), t("ab")}));
    // Without multiline, "$" does not match before a final line feed.
    EXPECT_EQ(values(RegExp(t("ab$"), {.global = true}), t("ab\n")), std::vector<Text>{});
    // "." skips LF but matches CR.
    EXPECT_EQ(values(RegExp(t("a.b"), all_on), t("a\nb a\rb")), std::vector<Text>{t("a\rb")});
}

TEST(RegExp, MatchesCountUtf16UnitsAndKeepGroups) {
    const Text subject = text_literal("开始 x=1, 下载 y=");
    const auto matches = RegExp(t("(\\w)=(\\d)?"), {.global = true}).execute(subject);
    ASSERT_TRUE(matches.has_value());
    ASSERT_EQ(matches->size(), 2U);
    EXPECT_EQ((*matches)[0].value, t("x=1"));
    // "开始 " is three UTF-16 units, so "x" starts at 3. In GBK the two characters take 2 bytes
    // each, so 2 + 2 + 1 = 5 bytes.
    EXPECT_EQ((*matches)[0].first_index, 3);
    EXPECT_EQ((*matches)[0].submatches, (std::vector<Text>{t("x"), t("1")}));
    // The "y" sits 11 units in and 15 bytes in. An index past the end clamps to the 17-byte
    // length.
    EXPECT_EQ((*matches)[1].first_index, 11);
    // An optional group that took part in no match gives an empty Text.
    EXPECT_EQ((*matches)[1].submatches, (std::vector<Text>{t("y"), Text()}));
    EXPECT_EQ(byte_offset_of_utf16_index(subject, 3), 5);
    EXPECT_EQ(byte_offset_of_utf16_index(subject, 11), 15);
    EXPECT_EQ(byte_offset_of_utf16_index(subject, 0), 0);
    EXPECT_EQ(byte_offset_of_utf16_index(subject, 99), 17);
    // "€" is one byte and one unit; a lead byte before a blank is a "?" of its own.
    const Text euro("\x80x\xD6 y");
    EXPECT_EQ(byte_offset_of_utf16_index(euro, 1), 1);
    // Every character here is one byte and one unit, so each offset equals its index.
    EXPECT_EQ(byte_offset_of_utf16_index(euro, 3), 3);
    EXPECT_EQ(byte_offset_of_utf16_index(euro, 4), 4);
    // Case is folded beyond ASCII, but \w stays ASCII.
    EXPECT_EQ(values(RegExp(text_literal("σ"), all_on), text_literal("Σ")),
              std::vector<Text>{text_literal("Σ")});
    EXPECT_EQ(values(RegExp(t("\\w+"), all_on), text_literal("开始a")), std::vector<Text>{t("a")});
}

TEST(RegExp, ReadsTheScriptDialect) {
    struct Case {
        const char* pattern;
        bool multiline;
        const char* subject;
        std::vector<Text> found;
    };
    const Case cases[] = {
        // \v is the vertical tab alone.
        {"\\v", false, "a\nb\x0B\r\f", {t("\x0B")}},
        {"[\\v]", false, "\n\x0B", {t("\x0B")}},
        // In multi-line mode a line ends at CR as at LF, also between CR and LF.
        {"^ab$", true, "ab\r\nab\rab\nab", {t("ab"), t("ab"), t("ab"), t("ab")}},
        {"^.", true, "a\rb\r\nc", {t("a"), t("b"), t("c")}},
        {"$", true, "a\r\n", {Text(), Text(), Text()}},
        {"^ab$", false, "ab\rab", {}},
        // A hyphen next to a class escape is a hyphen.
        {"[\\w-.]+", false, "a-b.c d,", {t("a-b.c"), t("d")}},
        {"[\\d-z]+", false, "1-z y", {t("1-z")}},
        {"[.-\\d]+", false, "x.-5", {t(".-5")}},
        {"[-\\w]+", false, "utf-8\"", {t("utf-8")}},
        // A decimal escape above the number of groups is no reference.
        {"a\\8\\9", false, "a89", {t("a89")}},
        {"\\1(x)\\2", false, "x\x02", {t("x\x02")}},
        {"\\101", false, "zA", {t("A")}},
        {"(a)\\1", false, "aa", {t("aa")}},
        {"\\1(b)", false, "b", {t("b")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const RegExp re(t(c.pattern), {.multiline = c.multiline, .global = true});
        EXPECT_EQ(values(re, t(c.subject)), c.found);
    }
}

TEST(RegExp, RejectedPatternGivesNothing) {
    // The pattern stays readable through pattern() even though execute and replace give no value.
    for (const char* pattern : {"(", "a{2,1}", "[b-a]", "?"}) {
        SCOPED_TRACE(pattern);
        const RegExp re(t(pattern), all_on);
        EXPECT_FALSE(re.execute(t("abc")).has_value());
        EXPECT_FALSE(re.replace(t("abc"), t("x")).has_value());
        EXPECT_EQ(re.pattern(), t(pattern));
    }
}

TEST(RegExp, EmptyMatchesStepOneCharacterOn) {
    // "x*" matches empty before each character and once at the end, so "-" is inserted in four
    // places.
    EXPECT_EQ(values(RegExp(t("x*"), all_on), t("ab")),
              (std::vector<Text>{Text(), Text(), Text()}));
    EXPECT_EQ(RegExp(t("x*"), all_on).replace(t("abc"), t("-")), t("-a-b-c-"));
    EXPECT_EQ(values(RegExp(t("b*"), all_on), Text()), std::vector<Text>{Text()});
}

TEST(RegExp, ReplaceExpandsDollarForms) {
    const Text subject("a1b22c");
    struct Case {
        const char* replacement;
        bool global;
        const char* result;
    };
    const Case cases[] = {
        {"<$1>", true, "a<1>b<2><2>c"},
        {"<$&>", false, "a<1>b22c"},
        {"$$", true, "a$b$$c"},
        {"[$`|$']", false, "a[a|b22c]b22c"},
        {"$2$0$", true, "a$2$0$b$2$0$$2$0$c"},
        {"$01", true, "a1b22c"},
        {"$10", true, "a10b2020c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.replacement);
        // With global off, only the first digit is replaced.
        const RegExp re(t("(\\d)"), {.global = c.global});
        EXPECT_EQ(re.replace(subject, t(c.replacement)), t(c.result));
    }
    // Replacement works on whole GBK characters, not on single bytes.
    EXPECT_EQ(RegExp(text_literal("下"), all_on).replace(text_literal("开始下载"), t("x")),
              text_literal("开始x载"));
}

}  // namespace
