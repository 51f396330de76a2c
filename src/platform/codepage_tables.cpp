/*
 * Builds the two code page 936 tables by asking iconv about one character at a time. GbkForms
 * encodes every Basic Multilingual Plane code point from 0x80 up, and GbkChars decodes every lead
 * and second byte pair and every high byte read alone. Each table() holds a function-local static,
 * so its read() runs on the first call only. When iconv cannot open CP936, read() returns the
 * table empty.
 */
#include "codepage_tables.h"

#include <algorithm>
#include <initializer_list>

#include "codepage_iconv.h"

namespace {

/// The one code point that `bytes` decode to in all; 0 for anything else or beyond the Basic
/// Multilingual Plane.
char16_t decode(iconv_t decoder, std::initializer_list<std::size_t> bytes) {
    std::array<char, 2> in{};
    std::transform(bytes.begin(), bytes.end(), in.begin(),
                   [](std::size_t b) { return static_cast<char>(b); });
    // Resets the decoder before each input, so state left by the last failed or partial conversion
    // cannot change how these bytes read.
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char* src = in.data();
    std::size_t left = bytes.size();
    std::array<CodePoint, 2> out{};
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t room = sizeof out;
    // out has room for two code points, so room left at exactly one code point's size means
    // exactly one was written.
    if (iconv(decoder, &src, &left, &dst, &room) == static_cast<std::size_t>(-1) ||
        room != sizeof(CodePoint) || out[0] > 0xFFFF) {
        return 0;
    }
    return static_cast<char16_t>(out[0]);
}

/// The form that the encoder writes for `c`, as GbkForms::form gives it; 0 for none.
std::uint16_t encode(iconv_t encoder, CodePoint c) {
    char* src = reinterpret_cast<char*>(&c);
    std::size_t left = sizeof c;
    std::array<unsigned char, 4> out{};
    char* dst = reinterpret_cast<char*>(out.data());
    std::size_t room = out.size();
    if (iconv(encoder, &src, &left, &dst, &room) == static_cast<std::size_t>(-1)) {
        return 0;
    }
    // One byte written is returned as itself; two are packed with the lead byte high, so bytes
    // 0xB0 0xA1 give 0xB0A1.
    return out.size() - room == 1 ? out[0] : static_cast<std::uint16_t>(out[0] << 8 | out[1]);
}

}  // namespace

const GbkForms& GbkForms::table() {
    static const GbkForms forms = read();
    return forms;
}

GbkForms GbkForms::read() {
    const Converter encoder = open_converter("CP936", code_points);
    GbkForms forms;
    if (!encoder) {
        return forms;
    }
    forms.forms_.resize(0x10000);
    // Entries below 0x80 stay 0, since ASCII is its own form and GbkEncoder writes it without the
    // table.
    for (std::size_t c = 0x80; c < forms.forms_.size(); ++c) {
        forms.forms_.at(c) = encode(encoder.get(), static_cast<CodePoint>(c));
    }
    return forms;
}

const GbkChars& GbkChars::table() {
    static const GbkChars chars = read();
    return chars;
}

GbkChars GbkChars::read() {
    const Converter decoder = open_converter(code_points, "CP936");
    GbkChars chars;
    if (!decoder) {
        return chars;
    }
    // 126 lead bytes times 191 second bytes gives 24066 entries, each filled by one decode call.
    chars.pairs_.resize(leads * seconds);
    for (std::size_t lead = 0x81; lead <= 0xFE; ++lead) {
        for (std::size_t second = 0x40; second <= 0xFE; ++second) {
            chars.pairs_.at(index(lead, second)) = decode(decoder.get(), {lead, second});
        }
    }
    // Runs through 0xFF, so that singles_ has an entry for every byte from 0x80 up.
    for (std::size_t byte = 0x80; byte <= 0xFF; ++byte) {
        chars.singles_.at(byte - 0x80) = decode(decoder.get(), {byte});
    }
    return chars;
}
