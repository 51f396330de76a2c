#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include "codepage_tables.h"

// Writing code points out: the encoders of UTF-8, UTF-16 and code page 936, each of which
// writes the code units of one code point and returns how many, and encode_within and
// encode_all, which write a text with one of them. The encoders are function objects so that
// encode_all's loops take them in, where a pointer to a function would be called for each code
// point.

/// The most code units that an encoder writes for one code point.
inline constexpr std::size_t max_units_per_code_point = 4;

/// A text as encode_within wrote it.
template <typename String>
struct Encoded {
    String text;
    /// The text stops before the first code point that would have taken it past its bound.
    bool cut_short = false;
};

/// The code points that `walk` hands to the function it is given, written by `encode`, up to
/// `max_units` code units: the function returns false once the text would pass them, and the
/// walk stops there. The input is walked twice, once to count and once to write, so that the
/// result is made once at its exact size: a page of hundreds of megabytes is not held twice
/// over while a growing buffer moves, nor kept with room to spare, and a text that would
/// outgrow its bound is never made beyond it. std::nullopt when the second walk does not come
/// to what the first counted; nothing is ever written past the result's buffer.
template <typename String, typename Walk, typename Encode>
std::optional<Encoded<String>> encode_within(Walk walk, Encode encode, std::size_t max_units) {
    using Unit = typename String::value_type;
    std::array<Unit, max_units_per_code_point> scratch{};
    std::size_t room = max_units;
    bool cut_short = false;
    walk([&](char32_t c) {
        const std::size_t units = encode(c, scratch.data());
        if (units <= room && !cut_short) {
            room -= units;
            return true;
        }
        cut_short = true;
        return false;
    });
    const std::size_t size = max_units - room;
    // Room for one code point more than counted: a code point that does not match the count
    // is written past it, never past the buffer, and fails the conversion.
    String out(size + max_units_per_code_point, Unit{});
    Unit* dst = out.data();
    Unit* const end = dst + size;
    bool stopped = false;
    walk([&](char32_t c) {
        if (dst < end) {
            dst += encode(c, dst);
            return true;
        }
        // At the count: what follows must be a code point that would pass it (one that writes
        // nothing, such as a tag character, may come first), as where the count stopped.
        if (!stopped && dst == end && encode(c, scratch.data()) == 0) {
            return true;
        }
        stopped = true;
        return false;
    });
    if (dst != end || stopped != cut_short) {
        return std::nullopt;
    }
    out.resize(size);
    return Encoded<String>{std::move(out), cut_short};
}

/// encode_within without a bound, in loops of its own: with nothing to stop them, they are as
/// short as a conversion that runs through a page of hundreds of megabytes wants them.
template <typename String, typename Walk, typename Encode>
std::optional<String> encode_all(Walk walk, Encode encode) {
    using Unit = typename String::value_type;
    std::array<Unit, max_units_per_code_point> scratch{};
    std::size_t size = 0;
    walk([&](char32_t c) {
        size += encode(c, scratch.data());
        return true;
    });
    // Room for one code point more than counted: writing stops once past the count, never
    // past the buffer.
    String out(size + max_units_per_code_point, Unit{});
    Unit* dst = out.data();
    Unit* const end = dst + size;
    walk([&](char32_t c) {
        if (dst <= end) {
            dst += encode(c, dst);
        }
        return true;
    });
    if (dst != end) {
        return std::nullopt;
    }
    out.resize(size);
    return out;
}

/// Whether `c` is a character: a surrogate, or anything beyond U+10FFFF, is not.
inline bool is_character(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

/// UTF-8; "?" for a code point that is no character.
struct Utf8Encoder {
    std::size_t operator()(char32_t c, char* out) const {
        if (c < 0x80) {
            out[0] = static_cast<char>(c);
            return 1;
        }
        if (!is_character(c)) {
            out[0] = '?';
            return 1;
        }
        if (c < 0x800) {
            out[0] = static_cast<char>(0xC0 | (c >> 6));
            out[1] = static_cast<char>(0x80 | (c & 0x3F));
            return 2;
        }
        if (c < 0x10000) {
            out[0] = static_cast<char>(0xE0 | (c >> 12));
            out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out[2] = static_cast<char>(0x80 | (c & 0x3F));
            return 3;
        }
        out[0] = static_cast<char>(0xF0 | (c >> 18));
        out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out[3] = static_cast<char>(0x80 | (c & 0x3F));
        return 4;
    }
};

/// UTF-16; "?" for a code point that is no character.
struct Utf16Encoder {
    std::size_t operator()(char32_t c, char16_t* out) const {
        if (!is_character(c)) {
            out[0] = u'?';
            return 1;
        }
        if (c < 0x10000) {
            out[0] = static_cast<char16_t>(c);
            return 1;
        }
        out[0] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out[1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        return 2;
    }
};

/// Code page 936 by the table of its forms, "?" for a character it lacks; tag characters
/// (U+E0000-E007F) give nothing, as the C library's encoders drop them.
class GbkEncoder {
  public:
    explicit GbkEncoder(const GbkForms& forms) : forms_(forms) {}

    std::size_t operator()(char32_t c, char* out) const {
        if (c < 0x80) {
            out[0] = static_cast<char>(c);
            return 1;
        }
        const std::uint16_t form = forms_.form(c);
        if (form == 0) {
            if (c >> 7 == 0xE0000 >> 7) {
                return 0;
            }
            out[0] = '?';
            return 1;
        }
        if (form < 0x100) {
            out[0] = static_cast<char>(form);
            return 1;
        }
        out[0] = static_cast<char>(form >> 8);
        out[1] = static_cast<char>(form & 0xFF);
        return 2;
    }

  private:
    const GbkForms& forms_;
};
