/*
 * Both PrintTo overloads share print_escaped, which quotes the bytes and hex-escapes each one
 * outside the printable ASCII range.
 */
#include "text_printer.h"

#include <string_view>

namespace {

void print_escaped(std::string_view bytes, std::ostream* out) {
    static constexpr char digits[] = "0123456789ABCDEF";
    *out << '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // Backslash and quote are escaped too, so a quote prints as \x22 and the output stays one
        // quoted string.
        if (byte >= 0x20 && byte < 0x7F && c != '\\' && c != '"') {
            *out << c;
        } else {
            *out << "\\x" << digits[byte >> 4] << digits[byte & 0xF];
        }
    }
    *out << '"';
}

}  // namespace

void PrintTo(const Text& text, std::ostream* out) {
    print_escaped(text.bytes(), out);
}

void PrintTo(const Bytes& bytes, std::ostream* out) {
    print_escaped(bytes.str(), out);
}
