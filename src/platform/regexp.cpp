#include "regexp.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include <pcre2.h>

#include "codepage.h"
#include "regexp_dialect.h"

namespace {

PCRE2_SPTR16 units(const std::u16string& s) {
    return reinterpret_cast<PCRE2_SPTR16>(s.data());
}

bool is_high_surrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

struct MatchDataDeleter {
    void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};

/// Expands the $ forms of a replacement for one match; `ov` holds the match's offsets.
void append_replacement(std::u16string& out, std::u16string_view replacement,
                        std::u16string_view subject, const PCRE2_SIZE* ov, int groups) {
    const auto group_text = [&](int g) -> std::u16string_view {
        const PCRE2_SIZE start = ov[2 * static_cast<std::size_t>(g)];
        const PCRE2_SIZE end = ov[2 * static_cast<std::size_t>(g) + 1];
        if (start == PCRE2_UNSET || end < start) {
            return {};
        }
        return subject.substr(start, end - start);
    };
    const auto digit = [](char16_t c) { return c >= u'0' && c <= u'9' ? c - u'0' : -1; };
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        const char16_t c = replacement[i];
        const char16_t next = i + 1 < replacement.size() ? replacement[i + 1] : u'\0';
        if (c != u'$' || next == u'\0') {
            out += c;
            continue;
        }
        if (next == u'$') {
            out += u'$';
            ++i;
        } else if (next == u'&') {
            out += group_text(0);
            ++i;
        } else if (next == u'`') {
            out += subject.substr(0, ov[0]);
            ++i;
        } else if (next == u'\'') {
            out += subject.substr(ov[1]);
            ++i;
        } else if (const int d1 = digit(next); d1 >= 0) {
            // Two digits when they name a group, else one digit when it does.
            const int d2 = i + 2 < replacement.size() ? digit(replacement[i + 2]) : -1;
            if (d2 >= 0 && d1 * 10 + d2 >= 1 && d1 * 10 + d2 <= groups) {
                out += group_text(d1 * 10 + d2);
                i += 2;
            } else if (d1 >= 1 && d1 <= groups) {
                out += group_text(d1);
                ++i;
            } else {
                out += c;
            }
        } else {
            out += c;
        }
    }
}

}  // namespace

struct RegExp::Code {
    Code() = default;
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
    Code(Code&&) = delete;
    Code& operator=(Code&&) = delete;
    ~Code() { pcre2_code_free_16(code); }

    /// Runs the pattern over `subject` the way a script engine does: after an empty match
    /// the next search starts one character further on. Calls `each` with the offsets of
    /// every match; false when the engine gave up (match or depth limit).
    template <typename Each>
    [[nodiscard]] bool for_each_match(const std::u16string& subject, bool global, Each each) const {
        const std::unique_ptr<pcre2_match_data_16, MatchDataDeleter> data(
            pcre2_match_data_create_from_pattern_16(code, nullptr));
        if (!data) {
            return false;
        }
        PCRE2_SIZE offset = 0;
        // The first search checks that the whole subject is valid UTF-16; the later ones
        // skip that check, which would otherwise read the rest of the subject once per
        // match. A subject that fails it is given up (gbk_to_utf16 never makes one).
        std::uint32_t options = 0;
        while (offset <= subject.size()) {
            const int rc = pcre2_match_16(code, units(subject), subject.size(), offset, options,
                                          data.get(), nullptr);
            options = PCRE2_NO_UTF_CHECK;
            if (rc == PCRE2_ERROR_NOMATCH) {
                break;
            }
            if (rc < 0) {
                return false;
            }
            const PCRE2_SIZE* ov = pcre2_get_ovector_pointer_16(data.get());
            each(ov);
            if (!global) {
                break;
            }
            PCRE2_SIZE next = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
            if (ov[1] <= ov[0] && ov[0] + 1 < subject.size() && is_high_surrogate(subject[ov[0]]) &&
                is_low_surrogate(subject[ov[0] + 1])) {
                next = ov[0] + 2;
            }
            offset = next;
        }
        return true;
    }

    pcre2_code_16* code = nullptr;
    int groups = 0;
};

RegExp::RegExp(Text pattern, RegExpSwitches switches)
    : pattern_(std::move(pattern)), switches_(switches), code_(compiled(pattern_, switches_)) {}

std::shared_ptr<const RegExp::Code> RegExp::compiled(const Text& pattern,
                                                     const RegExpSwitches& switches) {
    // The patterns that this thread compiled last, for the callers that make a new object
    // for every call (a request's charset pattern): compiling costs more than a short
    // match. Matching never changes compiled code.
    struct Compiled {
        std::string pattern;
        bool ignore_case = false;
        bool multiline = false;
        std::shared_ptr<const Code> code;
    };
    constexpr std::size_t kept = 8;
    thread_local std::vector<Compiled> cache;
    const auto found = std::find_if(cache.begin(), cache.end(), [&](const Compiled& c) {
        return c.pattern == pattern.bytes() && c.ignore_case == switches.ignore_case &&
               c.multiline == switches.multiline;
    });
    if (found != cache.end()) {
        return found->code;
    }
    std::shared_ptr<const Code> code = compile(pattern, switches);
    if (code) {
        if (cache.size() == kept) {
            cache.erase(cache.begin());
        }
        cache.push_back(Compiled{pattern.bytes(), switches.ignore_case, switches.multiline, code});
    }
    return code;
}

std::shared_ptr<const RegExp::Code> RegExp::compile(const Text& pattern,
                                                    const RegExpSwitches& switches) {
    // Options that bring PCRE2 near the ECMAScript dialect: \u and \x as scripts read them,
    // a backreference to an unset group matching the empty text, [] and [^], and "$"
    // only at the very end outside multi-line mode. No PCRE2_UCP: \w stays ASCII. What
    // options cannot reach, pcre2_pattern_of rewrites, multi-line ^ and $ included.
    std::uint32_t options = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF |
                            PCRE2_ALLOW_EMPTY_CLASS | PCRE2_DOLLAR_ENDONLY;
    if (switches.ignore_case) {
        options |= PCRE2_CASELESS;
    }
    pcre2_compile_context_16* context = pcre2_compile_context_create_16(nullptr);
    if (context == nullptr) {
        return nullptr;
    }
    pcre2_set_newline_16(context, PCRE2_NEWLINE_LF);
    const std::u16string source = pcre2_pattern_of(gbk_to_utf16(pattern), switches.multiline);
    int error = 0;
    PCRE2_SIZE error_offset = 0;
    pcre2_code_16* code =
        pcre2_compile_16(units(source), source.size(), options, &error, &error_offset, context);
    pcre2_compile_context_free_16(context);
    if (code == nullptr) {
        return nullptr;
    }
    auto compiled = std::make_shared<Code>();
    compiled->code = code;
    std::uint32_t groups = 0;
    pcre2_pattern_info_16(code, PCRE2_INFO_CAPTURECOUNT, &groups);
    compiled->groups = static_cast<int>(groups);
    return compiled;
}

std::optional<std::vector<RegExpMatch>> RegExp::execute(const Text& subject) const {
    if (!code_) {
        return std::nullopt;
    }
    const std::u16string s = gbk_to_utf16(subject);
    std::vector<RegExpMatch> matches;
    const int groups = code_->groups;
    const auto piece = [&](const PCRE2_SIZE* ov, int g) {
        const PCRE2_SIZE start = ov[2 * static_cast<std::size_t>(g)];
        const PCRE2_SIZE end = ov[2 * static_cast<std::size_t>(g) + 1];
        if (start == PCRE2_UNSET || end <= start) {
            return Text();
        }
        return utf16_to_gbk(std::u16string_view(s).substr(start, end - start));
    };
    const bool ok = code_->for_each_match(s, switches_.global, [&](const PCRE2_SIZE* ov) {
        RegExpMatch m;
        m.value = piece(ov, 0);
        m.first_index = static_cast<int>(ov[0]);
        for (int g = 1; g <= groups; ++g) {
            m.submatches.push_back(piece(ov, g));
        }
        matches.push_back(std::move(m));
    });
    if (!ok) {
        return std::nullopt;
    }
    return matches;
}

std::optional<Text> RegExp::replace(const Text& subject, const Text& replacement) const {
    if (!code_) {
        return std::nullopt;
    }
    const std::u16string s = gbk_to_utf16(subject);
    const std::u16string r = gbk_to_utf16(replacement);
    std::u16string out;
    PCRE2_SIZE copied = 0;
    const bool ok = code_->for_each_match(s, switches_.global, [&](const PCRE2_SIZE* ov) {
        if (ov[0] > copied) {
            out.append(s, copied, ov[0] - copied);
        }
        append_replacement(out, r, s, ov, code_->groups);
        copied = std::max({copied, ov[0], ov[1]});
    });
    if (!ok) {
        return std::nullopt;
    }
    out.append(s, copied);
    return utf16_to_gbk(out);
}

int byte_offset_of_utf16_index(const Text& text, int index) {
    const std::string& bytes = text.bytes();
    int units_before = 0;
    std::size_t at = 0;
    while (at < bytes.size() && units_before < index) {
        const auto lead = static_cast<unsigned char>(bytes[at]);
        // Steps as the decoder that made the UTF-16 subject did: "€" (0x80) is one byte, and
        // a byte that code page 936 cannot read counts as the one "?" it became there.
        const std::size_t size = decoded_char_size_at(bytes, at);
        const int count =
            lead < 0x80 ? 1 : static_cast<int>(gbk_to_utf16(Text(bytes.substr(at, size))).size());
        if (units_before + count > index) {
            break;
        }
        units_before += count;
        at += size;
    }
    return static_cast<int>(at);
}
