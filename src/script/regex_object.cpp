/*
 * Compiles a pattern, runs it once over a stored subject, and keeps the compiled expression and
 * the match list behind shared pointers, so copies share them. Every later read goes through
 * match(), which turns a 1-based index into a slot or null. Positions come from searching the
 * subject's bytes for the returned text, starting where the match's UTF-16 index falls.
 */
#include "regex_object.h"

#include <utility>

bool RegexObject::execute(const Text& pattern_text, const Text& subject_text, bool case_sensitive,
                          std::optional<bool> multiline, std::optional<bool> global_match,
                          bool quote_substitution) {
    const RegExpSwitches switches{.ignore_case = !case_sensitive,
                                  .multiline = multiline.value_or(true),
                                  .global = global_match.value_or(true)};
    // Both results are dropped first, so a rejected pattern leaves no matches from an earlier run;
    // a copy still holding the old pointers keeps them.
    regexp_object_.reset();
    match_collection_.reset();
    const Text pattern = quote_substitution
                             ? replace_text(pattern_text, text_literal("#引号"), Text("\""))
                             : pattern_text;
    regexp_object_ = std::make_shared<const RegExp>(pattern, switches);
    subject_ = subject_text;
    // A run that yields no match list leaves match_collection_ null, which execute reports as
    // false.
    if (auto matches = regexp_object_->execute(subject_)) {
        match_collection_ = std::make_shared<const std::vector<RegExpMatch>>(std::move(*matches));
    }
    return match_collection_ != nullptr;
}

Text RegexObject::pattern() const {
    return regexp_object_ ? regexp_object_->pattern() : Text();
}

Text RegexObject::replace(const Text& replacement) const {
    if (!regexp_object_) {
        return {};
    }
    return regexp_object_->replace(subject_, replacement).value_or(Text());
}

int RegexObject::match_count() const {
    return match_collection_ ? static_cast<int>(match_collection_->size()) : 0;
}

const RegExpMatch* RegexObject::match(int match_index) const {
    // Index 1 reads slot 0; zero, negatives and anything past the count give null.
    if (!match_collection_ || match_index < 1 ||
        match_index > static_cast<int>(match_collection_->size())) {
        return nullptr;
    }
    return &(*match_collection_)[match_index - 1];
}

void RegexObject::find_position(const RegExpMatch* match, const Text& found,
                                int* out_position) const {
    if (out_position == nullptr) {
        return;
    }
    // The match's index counts UTF-16 units; the search starts at the exact byte it
    // stands for, and a group's text is looked for from there.
    const int first_index = match != nullptr ? match->first_index : 0;
    // find_text works with 1-based positions here. A match at UTF-16 index 0 starts the search at
    // 1, and a hit at 1 is written out as 0. A miss (-1) is written as -2.
    const int start = byte_offset_of_utf16_index(subject_, first_index) + 1;
    // Case is ignored only when the pattern ignored it, so text that matched case-insensitively
    // can still be found.
    const bool ignore_case = regexp_object_ && regexp_object_->switches().ignore_case;
    const int position = find_text(subject_, found, start, ignore_case);
    *out_position = position == -1 ? -2 : position - 1;
}

Text RegexObject::match_text(int match_index, int* out_position) const {
    const RegExpMatch* m = match(match_index);
    Text value = m != nullptr ? m->value : Text();
    find_position(m, value, out_position);
    return value;
}

Text RegexObject::submatch_text(int match_index, int group_index, int* out_position) const {
    const RegExpMatch* m = match(match_index);
    Text value;
    // A group outside 1 to the group count leaves the empty text, but a position is still written
    // for it.
    if (m != nullptr && group_index >= 1 && group_index <= static_cast<int>(m->submatches.size())) {
        value = m->submatches[group_index - 1];
    }
    find_position(m, value, out_position);
    return value;
}

int RegexObject::submatch_count() const {
    const RegExpMatch* first = match(1);
    return first != nullptr ? static_cast<int>(first->submatches.size()) : 0;
}
