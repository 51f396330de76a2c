#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text.h"

// Conversions between code page 936 (GBK) and the host's UTF-8 and UTF-16. A character
// that code page 936 lacks becomes "?", except tag characters (U+E0000-E007F), which are
// dropped; a malformed GBK sequence becomes "?" one byte at a time. Nothing is read or
// written past a buffer; all results are owned by the caller. Any thread may call these at
// any time: each thread keeps its own converters of the C library open, and the code page's
// tables are filled once for the process.

/// Whether every byte is below 0x80: such bytes are the same text in code page 936 and UTF-8.
bool is_ascii(std::string_view s);

std::string gbk_to_utf8(const Text& text);
Text utf8_to_gbk(std::string_view utf8);
std::u16string gbk_to_utf16(const Text& text);
Text utf16_to_gbk(std::u16string_view utf16);
/// Converts a GBK byte stretch that may hold zero bytes (each one passes as U+0000).
std::string gbk_bytes_to_utf8(std::string_view gbk);
/// Converts bytes in the charset that iconv names `charset` to UTF-8. Where the bytes do not
/// decode, one code unit of the charset (two bytes in UTF-16 and UCS-2, four in UTF-32 and
/// UCS-4, one elsewhere) becomes "?" and the rest is read on. std::nullopt when no converter
/// knows the charset.
std::optional<std::string> charset_bytes_to_utf8(std::string_view bytes,
                                                 const std::string& charset);
/// Converts bytes in the charset that iconv names `charset` to a Text, reading them as
/// charset_bytes_to_utf8 does: "?" for each character that code page 936 lacks, tag
/// characters dropped, a byte-order mark at the start dropped, ending at the first U+0000.
/// std::nullopt when no converter knows the charset.
std::optional<Text> charset_bytes_to_text(std::string_view bytes, const std::string& charset);

/// A text that may have been cut short at a bound.
struct BoundedText {
    Text text;
    /// The text stops before the first character that would have taken it past its bound.
    bool cut_short = false;
};
/// charset_bytes_to_text that makes at most `max_bytes` of text, however much the bytes would
/// make (a byte may be several characters): it stops before the first character that would
/// pass them, and so never holds more.
std::optional<BoundedText> charset_bytes_to_text(std::string_view bytes, const std::string& charset,
                                                 std::size_t max_bytes);

/// Bytes in the character that code page 936's decoder reads at 0-based byte `index`: 2 for
/// a lead byte 0x81-0xFE followed by a second byte 0x40-0x7E or 0x80-0xFE, otherwise 1
/// (0x80 is "€" on its own; a lead byte before anything else stands alone). Whatever
/// escapes a Text for another reader steps by this rule, so that a quote can never hide
/// behind a byte that the reader does not join to it.
std::size_t decoded_char_size_at(std::string_view gbk, std::size_t index);

/// The character at `index` as an escaper writes it out (it stands for decoded_char_size_at
/// bytes of input): its own bytes, except that a lead byte standing alone goes out as the
/// "?" that the decoder reads it as. Written as it is, it would make a pair with a backslash
/// that the escaper puts after it, and the character that backslash escapes would go free.
std::string_view escaper_char_at(std::string_view gbk, std::size_t index);
