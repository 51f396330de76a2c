/*
 * Tests RegexObject, which runs a pattern over a subject and keeps the matches for one-based
 * reads, for replace, and for sharing between copies. execute keeps the pattern text even when it
 * fails to compile, and its optional switches fall back to defaults when omitted. declared_charset
 * applies the charset pattern to the first 1024 bytes of a body. A copy shares results until
 * either object executes again.
 */
#include "regex_object.h"

#include <gtest/gtest.h>

#include "text.h"
#include "text_printer.h"

namespace {

Text t(const char* ascii) {
    return Text(ascii);
}

// A lazy .+? is followed by one optional non-word byte, such as a quote, before the name. Group 1
// takes the name's letters, digits, underscores and hyphens.
const Text charset_pattern(R"(<meta.+?charset=[^\w]?([-\w]+))");

/// What the HTTP client reads: the charset declared in the body's first 1024 bytes.
Text declared_charset(const Text& body) {
    RegexObject regex;
    // Only the first 1024 bytes are searched, so a declaration behind 1100 spaces of padding is
    // not found.
    if (!regex.execute(charset_pattern, text_left(body, 1024))) {
        return {};
    }
    return regex.submatch_text(1, 1);
}

// Matching ignores case by default, since CHARSET= in capitals is found, but the name keeps its
// own case.
TEST(RegexObject, FindsTheCharsetThatAMetaTagDeclares) {
    const Text padding = Text(std::string(1100, ' '));
    struct Case {
        Text body;
        const char* charset;
    };
    const Case cases[] = {
        {t(R"(<html><head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">)"),
         "gb2312"},
        {t(R"(<meta charset="utf-8"><title>x</title>)"), "utf-8"},
        {t(R"(<META HTTP-EQUIV="CONTENT-TYPE" CONTENT="TEXT/HTML; CHARSET=BIG5">)"), "BIG5"},
        {t("<html><head>") + padding + t(R"(<meta charset="utf-8">)"), ""},
        {t("<html><body>no declaration</body></html>"), ""},
        {text_literal("<meta name=\"标题\" content=\"中文 charset=gbk\">"), "gbk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.body));
        EXPECT_EQ(declared_charset(c.body), t(c.charset));
    }
}

// With both switches std::nullopt, ^ also matches after the line break and every match is
// collected, giving 2 for Ab\nab. Giving either switch as false narrows the result to the first
// line or the first match, giving 1.
TEST(RegexObject, SwitchesOmittedDifferFromSwitchesGivenFalse) {
    const Text subject("Ab\nab");
    struct Case {
        const char* name;
        bool case_sensitive;
        std::optional<bool> multiline;
        std::optional<bool> global_match;
        int matches;
    };
    const Case cases[] = {
        {"all omitted", false, std::nullopt, std::nullopt, 2},
        {"case counts", true, std::nullopt, std::nullopt, 1},
        {"multiline off", false, false, std::nullopt, 1},
        {"global off", false, std::nullopt, false, 1},
        {"multiline and global on", false, true, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegexObject regex;
        EXPECT_TRUE(
            regex.execute(t("^ab"), subject, c.case_sensitive, c.multiline, c.global_match));
        EXPECT_EQ(regex.match_count(), c.matches);
    }
}

// With the last argument true, each #引号 in the pattern becomes a double quote before compiling,
// and pattern() reports the rewritten form. Without it the placeholder is matched as written.
TEST(RegexObject, QuoteSubstitutionOnlyWhenAsked) {
    const Text pattern = text_literal("value=#引号(\\w+)#引号");
    const Text subject = text_literal(R"(value="abc" value=#引号def#引号)");
    RegexObject regex;
    EXPECT_TRUE(regex.execute(pattern, subject, false, std::nullopt, std::nullopt, true));
    EXPECT_EQ(regex.pattern(), t(R"re(value="(\w+)")re"));
    EXPECT_EQ(regex.match_count(), 1);
    EXPECT_EQ(regex.submatch_text(1, 1), t("abc"));
    EXPECT_TRUE(regex.execute(pattern, subject));
    EXPECT_EQ(regex.pattern(), pattern);
    EXPECT_EQ(regex.submatch_text(1, 1), t("def"));
}

// Match and group indexes start at 1. Zero, negative or past-the-end indexes give the empty text
// rather than failing. submatch_count is 2 for this two-group pattern.
TEST(RegexObject, IndexesStartAtOneAndMissingOnesAreEmpty) {
    RegexObject regex;
    EXPECT_TRUE(regex.execute(t(R"((\d)(x)?)"), t("a1b2")));
    EXPECT_EQ(regex.match_count(), 2);
    EXPECT_EQ(regex.submatch_count(), 2);
    EXPECT_EQ(regex.match_text(1), t("1"));
    EXPECT_EQ(regex.match_text(2), t("2"));
    EXPECT_EQ(regex.submatch_text(2, 1), t("2"));
    for (const auto& [match, group] : {std::pair{0, 1}, {3, 1}, {-1, 1}, {1, 0}, {1, 3}}) {
        SCOPED_TRACE(testing::Message() << match << ", " << group);
        EXPECT_EQ(regex.submatch_text(match, group), Text());
    }
    EXPECT_EQ(regex.submatch_text(1, 2), Text());  // a group that took no part
    EXPECT_EQ(regex.match_text(0), Text());
    EXPECT_EQ(regex.match_text(3), Text());
}

TEST(RegexObject, NoMatchEmptySubjectAndRejectedPattern) {
    RegexObject fresh;
    EXPECT_EQ(fresh.pattern(), Text());
    EXPECT_EQ(fresh.match_count(), 0);
    EXPECT_EQ(fresh.submatch_count(), 0);
    EXPECT_EQ(fresh.replace(t("x")), Text());

    RegexObject regex;
    EXPECT_TRUE(regex.execute(t("(z)"), t("abc")));
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.match_text(1), Text());
    EXPECT_EQ(regex.submatch_text(1, 1), Text());
    EXPECT_EQ(regex.submatch_count(), 0);
    EXPECT_EQ(regex.replace(t("x")), t("abc"));

    EXPECT_TRUE(regex.execute(t("a"), Text()));
    EXPECT_EQ(regex.match_count(), 0);
    // ^$ matches the empty subject once, so an empty subject is still searched.
    EXPECT_TRUE(regex.execute(t("^$"), Text()));
    EXPECT_EQ(regex.match_count(), 1);

    // A pattern that does not compile makes execute return false. pattern() still keeps the text,
    // and replace then has no subject to work on.
    EXPECT_FALSE(regex.execute(t("(unclosed"), t("abc")));
    EXPECT_EQ(regex.pattern(), t("(unclosed"));
    EXPECT_EQ(regex.match_count(), 0);
    EXPECT_EQ(regex.replace(t("x")), Text());
}

// replace uses the subject and switches of the last execute. $1 and $2 name groups, and with
// global given as false only the first o of foo is replaced.
TEST(RegexObject, ReplaceUsesTheLastSubjectAndSwitches) {
    RegexObject regex;
    regex.execute(t(R"((\w+)@(\w+))"), text_literal("邮件 a@b, C@D"));
    EXPECT_EQ(regex.replace(t("$2 at $1")), text_literal("邮件 b at a, D at C"));
    regex.execute(t("o"), t("foo"), false, std::nullopt, false);
    EXPECT_EQ(regex.replace(t("0")), t("f0o"));
}

// Positions are byte offsets from 0. Each leading character takes two bytes, so ab sits at 4, AB
// sits four bytes past ab's end at 10, and group 2 of match 2 is one byte further, at 11.
TEST(RegexObject, OutPositionIsTheByteOffsetInTheSubject) {
    RegexObject regex;
    const Text subject = text_literal("中文ab中文AB");
    ASSERT_TRUE(regex.execute(t("(a)(b)"), subject));
    int position = -1;
    EXPECT_EQ(regex.match_text(1, &position), t("ab"));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(regex.match_text(2, &position), t("AB"));
    EXPECT_EQ(position, 10);
    EXPECT_EQ(regex.submatch_text(2, 2, &position), t("B"));
    EXPECT_EQ(position, 11);
    // Case counts in the search when it counted in the match.
    ASSERT_TRUE(regex.execute(t("(A)(B)"), subject, true));
    EXPECT_EQ(regex.submatch_text(1, 1, &position), t("A"));
    EXPECT_EQ(position, 10);
    // A missing match gives the empty text, found at the first byte.
    EXPECT_EQ(regex.match_text(5, &position), Text());
    EXPECT_EQ(position, 0);
}

// copy starts with regex's results. Executing on copy gives it its own, while regex keeps its
// match and still replaces b in abc.
TEST(RegexObject, CopiesShareResultsUntilOneExecutes) {
    RegexObject regex;
    regex.execute(t("b"), t("abc"));
    RegexObject copy = regex;
    EXPECT_EQ(copy.match_text(1), t("b"));
    EXPECT_EQ(copy.pattern(), t("b"));
    copy.execute(t("c"), t("abc"));
    EXPECT_EQ(copy.match_text(1), t("c"));
    EXPECT_EQ(regex.match_text(1), t("b"));
    EXPECT_EQ(regex.replace(t("_")), t("a_c"));
}

}  // namespace
