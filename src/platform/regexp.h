#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "text.h"

/// One match of a regular expression.
struct RegExpMatch {
    Text value;
    /// 0-based index of the match in the subject, counted in UTF-16 units.
    int first_index = 0;
    /// One text per group of the pattern; a group that took no part is the empty text.
    std::vector<Text> submatches;
};

struct RegExpSwitches {
    bool ignore_case = false;
    /// "^" and "$" also match at line breaks.
    bool multiline = false;
    /// Finds every match rather than the first.
    bool global = false;
};

/// A regular expression in the ECMAScript dialect (as closely as the engine allows: "."
/// matches anything but a line feed; \w, \d and \s are ASCII; in multi-line mode ^ and $
/// match at CR and LF), compiled once and run over code page 936 subjects as UTF-16.
class RegExp {
  public:
    RegExp(Text pattern, RegExpSwitches switches);

    [[nodiscard]] const Text& pattern() const { return pattern_; }
    [[nodiscard]] const RegExpSwitches& switches() const { return switches_; }

    /// The matches in the subject, left to right (at most one without `global`); nothing
    /// when the pattern was rejected or the engine gave up on the subject.
    [[nodiscard]] std::optional<std::vector<RegExpMatch>> execute(const Text& subject) const;

    /// The subject with its matches (or its first one) replaced. In `replacement`, $& is
    /// the match, $` and $' the text before and after it, $1 to $99 a group and $$ a
    /// dollar sign; any other $ stands for itself. Nothing when execute would give nothing.
    [[nodiscard]] std::optional<Text> replace(const Text& subject, const Text& replacement) const;

  private:
    struct Code;
    /// The code of the pattern, compiled or (when this thread compiled it lately) reused;
    /// empty when the pattern is rejected.
    static std::shared_ptr<const Code> compiled(const Text& pattern,
                                                const RegExpSwitches& switches);
    static std::shared_ptr<const Code> compile(const Text& pattern, const RegExpSwitches& switches);
    Text pattern_;
    RegExpSwitches switches_;
    std::shared_ptr<const Code> code_;
};

/// The 0-based byte offset in `text` at which its UTF-16 unit number `index` begins, the
/// text's length when `index` is at or beyond its end; 0 for an index below 1.
int byte_offset_of_utf16_index(const Text& text, int index);
