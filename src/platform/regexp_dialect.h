#pragma once

#include <string>
#include <string_view>

/// Rewrites a pattern of the script dialect (UTF-16) into PCRE2's syntax wherever the two
/// read the same text differently, so that PCRE2 (with PCRE2_ALT_BSUX, without
/// PCRE2_MULTILINE, a line feed as its newline) matches what the script dialect matches:
/// - \v is the vertical tab alone, not every vertical space;
/// - with `multiline`, ^ and $ also match after and before a CR (as after and before LF);
/// - in a class, a hyphen next to \d, \D, \w, \W, \s or \S is a hyphen, not a range;
/// - outside a class, \N (decimal) above the pattern's number of groups is no reference:
///   \8 and \9 stand for the digit, others for the character of that octal code.
/// Everything else is passed on as it stands, rejected patterns included.
std::u16string pcre2_pattern_of(std::u16string_view pattern, bool multiline);
