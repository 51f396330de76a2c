#include "codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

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

/// Converts all of `in` with a fresh iconv descriptor. Where a sequence cannot be
/// converted, `replacement` (already in the target encoding) is written and the sequence
/// is stepped over, so nothing after it is lost. std::nullopt when iconv knows no converter
/// between the two.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   std::string_view replacement, StepFn step) {
    iconv_t cd = iconv_open(to, from);
    // (iconv_t)-1 is iconv_open's documented failure value.
    if (cd == reinterpret_cast<iconv_t>(-1)) {  // NOLINT(performance-no-int-to-ptr)
        return std::nullopt;
    }
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, iconv_close);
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

std::string gbk_bytes_to_utf8(std::string_view gbk) {
    return convert("UTF-8", "CP936", gbk, "?", gbk_char).value_or(std::string());
}

std::optional<std::string> charset_bytes_to_utf8(std::string_view bytes,
                                                 const std::string& charset) {
    return convert("UTF-8", charset.c_str(), bytes, "?", one_byte);
}

std::string gbk_to_utf8(const Text& text) {
    return gbk_bytes_to_utf8(text.bytes());
}

Text utf8_to_gbk(std::string_view utf8) {
    return Text(convert("CP936", "UTF-8", utf8, "?", utf8_char).value_or(std::string()));
}

std::u16string gbk_to_utf16(const Text& text) {
    const std::string bytes =
        convert("UTF-16LE", "CP936", text.bytes(), std::string_view("?\0", 2), gbk_char)
            .value_or(std::string());
    std::u16string out(bytes.size() / 2, u'\0');
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

Text utf16_to_gbk(std::u16string_view utf16) {
    const std::string_view in(reinterpret_cast<const char*>(utf16.data()), utf16.size() * 2);
    return Text(convert("CP936", "UTF-16LE", in, "?", utf16_char).value_or(std::string()));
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
