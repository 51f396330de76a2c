/*
 * Translates a script-dialect regular expression into PCRE2 syntax in one pass over its UTF-16
 * units. The capturing groups are counted first, because whether a decimal escape is a
 * backreference depends on the total, including groups that come later. The main loop tracks
 * whether it is inside a character class and whether the previous unit was a class escape such as
 * \d. It rewrites \v, decimal escapes, hyphens beside class escapes and multi-line anchors, and
 * copies everything else unchanged.
 */
#include "regexp_dialect.h"

#include <cstddef>

namespace {

bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool is_octal_digit(char16_t c) {
    return c >= u'0' && c <= u'7';
}

bool is_class_escape(char16_t c) {
    return c == u'd' || c == u'D' || c == u'w' || c == u'W' || c == u's' || c == u'S';
}

/// Capturing groups in the whole pattern: a reference may point forwards.
int count_groups(std::u16string_view p) {
    // Example: "(a)(?:b)(?<n>c)(?<=d)" counts 2, since only plain and named groups capture; an
    // escaped unit is skipped whole, and inside a class only "]" ends it.
    int groups = 0;
    bool in_class = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        if (c == u'\\') {
            ++i;
        } else if (in_class) {
            in_class = c != u']';
        } else if (c == u'[') {
            // "[]" and "[^]" are classes too: the first "]" always closes a class.
            in_class = true;
        } else if (c == u'(') {
            const std::u16string_view rest = p.substr(i + 1);
            const bool named =
                rest.starts_with(u"?<") && !rest.starts_with(u"?<=") && !rest.starts_with(u"?<!");
            if (!rest.starts_with(u"?") || named) {
                ++groups;
            }
        }
    }
    return groups;
}

// Writes the low byte as two upper-case hex digits, e.g. 0x0B gives "\x0B".
void append_hex_escape(std::u16string& out, unsigned value) {
    constexpr char16_t digits[] = u"0123456789ABCDEF";
    out += u"\\x";
    out += digits[(value >> 4) & 0xF];
    out += digits[value & 0xF];
}

/// Writes the decimal escape that starts at p[i] (a digit 1-9 after a backslash) and
/// returns the index of its last unit.
std::size_t decimal_escape(std::u16string_view p, std::size_t i, int groups, std::u16string& out) {
    std::size_t end = i;
    long number = 0;
    while (end < p.size() && is_digit(p[end])) {
        // Digits stop accumulating once the number exceeds the group count, so a long run cannot
        // overflow.
        if (number <= groups) {
            number = number * 10 + (p[end] - u'0');
        }
        ++end;
    }
    // With 12 groups "\12" becomes "\g{12}"; with 1 group "\10" exceeds it and falls through to
    // the octal reading.
    if (number <= groups) {
        out += u"\\g{";
        out.append(p.substr(i, end - i));
        out += u'}';
        return end - 1;
    }
    // An 8 or 9 that is not a reference is the digit itself.
    if (!is_octal_digit(p[i])) {
        out += p[i];
        return i;
    }
    // Up to three octal digits, as long as the code stays below 256.
    unsigned code = 0;
    std::size_t k = i;
    // "\377" gives \xFF; "\400" stops at 32 because 256 exceeds a byte, so it gives \x20 and the
    // "0" is read next as a literal.
    while (k < p.size() && k < i + 3 && is_octal_digit(p[k]) && code * 8 + (p[k] - u'0') <= 0xFF) {
        code = code * 8 + (p[k] - u'0');
        ++k;
    }
    append_hex_escape(out, code);
    return k - 1;
}

}  // namespace

std::u16string pcre2_pattern_of(std::u16string_view pattern, bool multiline) {
    const std::u16string_view p = pattern;
    const int groups = count_groups(p);
    std::u16string out;
    out.reserve(p.size() + 16);
    bool in_class = false;
    // follows_class_escape keeps the previous step's flag, since after_class_escape is cleared on
    // every unit.
    bool after_class_escape = false;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char16_t c = p[i];
        const bool follows_class_escape = after_class_escape;
        after_class_escape = false;
        // A trailing lone backslash fails this test and is copied as it stands.
        if (c == u'\\' && i + 1 < p.size()) {
            const char16_t next = p[++i];
            if (next == u'v') {
                append_hex_escape(out, 0x0B);
            } else if (!in_class && next >= u'1' && next <= u'9') {
                i = decimal_escape(p, i, groups, out);
            } else {
                out += c;
                out += next;
                after_class_escape = in_class && is_class_escape(next);
            }
        } else if (in_class) {
            if (c == u']') {
                in_class = false;
                out += c;
            } else if (c == u'-' &&
                       (follows_class_escape ||
                        (i + 2 < p.size() && p[i + 1] == u'\\' && is_class_escape(p[i + 2])))) {
                out += u"\\-";
            } else {
                out += c;
            }
        } else if (c == u'[') {
            in_class = true;
            out += c;
        } else if (c == u'^' && multiline) {
            // Matches where no character other than CR or LF precedes, that is at the start or
            // after either line break; a "^" inside a class never gets here.
            out += u"(?<![^\\r\\n])";
        } else if (c == u'$' && multiline) {
            // The mirror of the "^" rule: matches at the end or before CR or LF.
            out += u"(?![^\\r\\n])";
        } else {
            out += c;
        }
    }
    return out;
}
