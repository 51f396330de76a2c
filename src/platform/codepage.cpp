#include "codepage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

/// How many input bytes to skip over an unconvertible sequence at the front of `rest`.
using StepFn = std::size_t (*)(std::string_view rest);

/// A lead byte with a valid second byte is one character even where the code page assigns
/// it nothing (A1 5C is one "?", never "?" and a backslash); anything else is one byte.
std::size_t gbk_char(std::string_view rest) {
    return decoded_char_size_at(rest, 0);
}

std::size_t one_byte(std::string_view /*rest*/) {
    return 1;
}

/// A lead byte and the continuation bytes that follow it, as far as the lead announces;
/// a truncated sequence stops at the first byte that is no continuation, so the character
/// after it survives.
std::size_t utf8_char(std::string_view rest) {
    const auto lead = static_cast<unsigned char>(rest.front());
    std::size_t n = 1;
    if (lead >= 0xF0) {
        n = 4;
    } else if (lead >= 0xE0) {
        n = 3;
    } else if (lead >= 0xC0) {
        n = 2;
    }
    std::size_t k = 1;
    while (k < n && k < rest.size() && (static_cast<unsigned char>(rest[k]) & 0xC0) == 0x80) {
        ++k;
    }
    return k;
}

/// One code unit, or a surrogate pair (little-endian D800-DBFF then DC00-DFFF) as one
/// character; a lone high surrogate does not take the unit after it.
std::size_t utf16_char(std::string_view rest) {
    const bool pair = rest.size() >= 4 && (static_cast<unsigned char>(rest[1]) & 0xFC) == 0xD8 &&
                      (static_cast<unsigned char>(rest[3]) & 0xFC) == 0xDC;
    return pair ? 4 : 2;
}

struct IconvCloser {
    using pointer = iconv_t;
    void operator()(iconv_t cd) const noexcept { iconv_close(cd); }
};
/// An open iconv descriptor, or none when iconv knows no converter between the two.
using Converter = std::unique_ptr<void, IconvCloser>;

Converter open_converter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return nullptr;
    }
    return Converter(cd);
}

/// The code page's own conversions, which every thread keeps open once it has used them.
enum class Pair : std::uint8_t { gbk_to_utf8, utf8_to_gbk, gbk_to_utf16, utf16_to_gbk };

struct PairNames {
    const char* to;
    const char* from;
};
constexpr std::array<PairNames, 4> pair_names = {{
    {"UTF-8", "CP936"},
    {"CP936", "UTF-8"},
    {"UTF-16LE", "CP936"},
    {"CP936", "UTF-16LE"},
}};

/// iconv's decoders of Unicode in an unnamed byte order (UTF-16, UTF-32, UNICODE and their
/// aliases) take the order from the byte-order mark of the first text they read and keep
/// it through a reset, so a reused one would read the next page in the last page's order.
/// Any name with those words in it counts, case, blanks and punctuation ignored.
bool keeps_state_across_reset(std::string_view charset) {
    std::string folded;
    for (const char c : charset) {
        if (c >= 'a' && c <= 'z') {
            folded += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            folded += c;
        }
    }
    return folded.find("UTF16") != std::string::npos || folded.find("UTF32") != std::string::npos ||
           folded.find("UNICODE") != std::string::npos;
}

/// The converters that this thread has opened. Opening one costs more than converting a
/// short text (the C library may load and unload a converter module each time), so they
/// stay open until the thread ends. Web pages name any charset they like, so of those only
/// the few used last are kept; a name that iconv does not know is never kept.
class ConverterCache {
  public:
    /// The descriptor for one of the code page's own conversions; null when iconv lacks it.
    iconv_t pair(Pair which) {
        const auto index = static_cast<std::size_t>(which);
        Converter& slot = pairs_.at(index);
        if (!slot) {
            slot = open_converter(pair_names.at(index).to, pair_names.at(index).from);
        }
        return slot.get();
    }

    /// The descriptor from `charset` to UTF-8, now the most recently used; null when iconv
    /// knows no such charset. It stays valid until the next call on this thread.
    iconv_t to_utf8(const std::string& charset) {
        const auto hit = std::find_if(recent_.begin(), recent_.end(),
                                      [&](const Recent& r) { return r.charset == charset; });
        if (hit != recent_.end()) {
            std::rotate(recent_.begin(), hit, hit + 1);
            return recent_.front().converter.get();
        }
        Converter opened = open_converter("UTF-8", charset.c_str());
        if (!opened) {
            return nullptr;
        }
        if (recent_.size() == max_recent) {
            recent_.pop_back();
        }
        recent_.insert(recent_.begin(), Recent{charset, std::move(opened)});
        return recent_.front().converter.get();
    }

  private:
    struct Recent {
        std::string charset;
        Converter converter;
    };
    static constexpr std::size_t max_recent = 4;

    std::array<Converter, pair_names.size()> pairs_;
    std::vector<Recent> recent_;  // the most recently used first
};

ConverterCache& converters() {
    thread_local ConverterCache cache;
    return cache;
}

/// Converts all of `in` with `cd`, which starts from its initial state so that nothing
/// from an earlier text carries over. Where a sequence cannot be converted, `replacement`
/// (already in the target encoding) is written and the sequence is stepped over, so
/// nothing after it is lost. std::nullopt when `cd` is null.
std::optional<std::string> convert(iconv_t cd, std::string_view in, std::string_view replacement,
                                   StepFn step) {
    if (cd == nullptr) {
        return std::nullopt;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 2 + 16, '\0');
    std::size_t used = 0;
    // iconv takes non-const pointers but never writes through the source.
    char* src = const_cast<char*>(in.data());
    std::size_t left = in.size();
    while (left > 0) {
        char* dst = out.data() + used;
        std::size_t room = out.size() - used;
        const std::size_t r = iconv(cd, &src, &left, &dst, &room);
        used = out.size() - room;
        if (r != static_cast<std::size_t>(-1)) {
            break;
        }
        if (errno == E2BIG || room < replacement.size()) {
            out.resize(out.size() * 2);
            continue;
        }
        // EILSEQ, or EINVAL for a truncated sequence at the end.
        out.replace(used, replacement.size(), replacement);
        used += replacement.size();
        const std::size_t skip = std::min(step(std::string_view(src, left)), left);
        src += skip;
        left -= skip;
    }
    out.resize(used);
    return out;
}

}  // namespace

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// ASCII is the same bytes in code page 936 and UTF-8 and the same code units in UTF-16, and
// much of what passes here is ASCII alone, so that goes without iconv.

std::string gbk_bytes_to_utf8(std::string_view gbk) {
    if (is_ascii(gbk)) {
        return std::string(gbk);
    }
    return convert(converters().pair(Pair::gbk_to_utf8), gbk, "?", gbk_char)
        .value_or(std::string());
}

std::optional<std::string> charset_bytes_to_utf8(std::string_view bytes,
                                                 const std::string& charset) {
    if (keeps_state_across_reset(charset)) {
        const Converter once = open_converter("UTF-8", charset.c_str());
        return convert(once.get(), bytes, "?", one_byte);
    }
    return convert(converters().to_utf8(charset), bytes, "?", one_byte);
}

std::string gbk_to_utf8(const Text& text) {
    return gbk_bytes_to_utf8(text.bytes());
}

Text utf8_to_gbk(std::string_view utf8) {
    if (is_ascii(utf8)) {
        return Text(utf8);
    }
    return Text(convert(converters().pair(Pair::utf8_to_gbk), utf8, "?", utf8_char)
                    .value_or(std::string()));
}

std::u16string gbk_to_utf16(const Text& text) {
    const std::string& gbk = text.bytes();
    if (is_ascii(gbk)) {
        std::u16string out(gbk.size(), u'\0');
        std::transform(gbk.begin(), gbk.end(), out.begin(),
                       [](char c) { return static_cast<char16_t>(c); });
        return out;
    }
    const std::string bytes =
        convert(converters().pair(Pair::gbk_to_utf16), gbk, std::string_view("?\0", 2), gbk_char)
            .value_or(std::string());
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

Text utf16_to_gbk(std::u16string_view utf16) {
    if (std::all_of(utf16.begin(), utf16.end(), [](char16_t unit) { return unit < 0x80; })) {
        std::string out(utf16.size(), '\0');
        std::transform(utf16.begin(), utf16.end(), out.begin(),
                       [](char16_t unit) { return static_cast<char>(unit); });
        return Text(out);
    }
    const std::string_view in(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    return Text(convert(converters().pair(Pair::utf16_to_gbk), in, "?", utf16_char)
                    .value_or(std::string()));
}

std::size_t decoded_char_size_at(std::string_view gbk, std::size_t index) {
    const auto lead = static_cast<unsigned char>(gbk[index]);
    if (lead < 0x81 || lead == 0xFF || index + 1 >= gbk.size()) {
        return 1;
    }
    const auto second = static_cast<unsigned char>(gbk[index + 1]);
    const bool valid_second =
        (second >= 0x40 && second <= 0x7E) || (second >= 0x80 && second <= 0xFE);
    return valid_second ? 2 : 1;
}

std::string_view escaper_char_at(std::string_view gbk, std::size_t index) {
    const std::size_t size = decoded_char_size_at(gbk, index);
    const auto byte = static_cast<unsigned char>(gbk[index]);
    if (size == 1 && byte >= 0x81 && byte <= 0xFE) {
        return "?";
    }
    return gbk.substr(index, size);
}
