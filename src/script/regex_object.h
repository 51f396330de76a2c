#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "regexp.h"
#include "text.h"

/// A regular expression run over one subject, after which its matches, groups and a
/// replacement are read. Indexes are 1-based; whatever is missing reads as 0 or the empty
/// text. A copy shares the compiled expression and the matches until one of the two
/// executes again.
class RegexObject {
  public:
    RegexObject() = default;

    /// Compiles `pattern_text` and runs it over `subject_text`, replacing any earlier
    /// results. Case is ignored unless `case_sensitive`; `multiline` and `global_match` are
    /// on unless given as false. With `quote_substitution` each "#引号" in the pattern
    /// stands for a double quote. True when the pattern ran, matches or none; false for a
    /// pattern that is rejected.
    bool execute(const Text& pattern_text, const Text& subject_text, bool case_sensitive = false,
                 std::optional<bool> multiline = std::nullopt,
                 std::optional<bool> global_match = std::nullopt, bool quote_substitution = false);
    /// Does nothing.
    void no_operation() const {}
    /// The pattern of the last execute, after the quote substitution.
    [[nodiscard]] Text pattern() const;
    /// The last subject with its matches replaced ($&, $`, $', $1 to $99, $$ expand).
    [[nodiscard]] Text replace(const Text& replacement) const;
    [[nodiscard]] int match_count() const;
    /// The text of match number `match_index`. When `out_position` is given it receives
    /// the 0-based byte offset of that text in the subject, -2 when it is not found there.
    Text match_text(int match_index, int* out_position = nullptr) const;
    /// The text of group `group_index` of match `match_index`; `out_position` as for
    /// match_text, for the group's text searched from the start of its match.
    Text submatch_text(int match_index, int group_index, int* out_position = nullptr) const;
    /// The number of groups of the first match; 0 when nothing matched.
    [[nodiscard]] int submatch_count() const;

  private:
    [[nodiscard]] const RegExpMatch* match(int match_index) const;
    void find_position(const RegExpMatch* match, const Text& found, int* out_position) const;

    std::shared_ptr<const RegExp> regexp_object_;
    std::shared_ptr<const std::vector<RegExpMatch>> match_collection_;
    Text subject_;
};
