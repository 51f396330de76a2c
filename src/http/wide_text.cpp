/*
 * Converts between code page 936 text and little-endian UTF-16 held in Bytes, by way of
 * gbk_to_utf16 and utf16_to_gbk. Also hands out raw pointers to the data of either kind.
 */
#include "wide_text.h"

#include <cstddef>
#include <string>
#include <utility>

#include "codepage.h"

std::size_t wide_bytes_size(std::size_t units, bool drop_terminator) {
    // Example: 3 units with the terminator kept take (3 + 1) * 2 = 8 bytes.
    return (units + (drop_terminator ? 0 : 1)) * 2;
}

Bytes ansi_to_wide(const Text& text, bool drop_terminator) {
    if (text.empty()) {
        return {};
    }
    const std::u16string units = gbk_to_utf16(text);
    if (units.empty()) {
        return {};
    }
    // Zero-filled, so the terminator unit, when kept, is already in place.
    std::string out(wide_bytes_size(units.size(), drop_terminator), '\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        // Low byte first: U+4E2D is stored as 2D, then 4E.
        out[2 * i] = static_cast<char>(units[i] & 0xFF);
        out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return Bytes(std::move(out));
}

Text wide_to_ansi(const Bytes& wide) {
    const std::string& in = wide.str();
    // in.size() / 2 rounds down, which drops an odd last byte.
    std::u16string units(in.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(in[2 * i]) |
                                         static_cast<unsigned char>(in[2 * i + 1]) << 8);
    }
    // A zero unit converts to a zero byte, where the Text ends.
    return utf16_to_gbk(units);
}

const char* text_data(const Text& text) {
    return text.c_str();
}

const char* bytes_data(const Bytes& bytes) {
    return bytes.empty() ? nullptr : bytes.str().data();
}
