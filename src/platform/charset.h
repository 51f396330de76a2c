#pragma once

#include <cstddef>
#include <optional>

#include "codepage.h"
#include "text.h"

/// Reads `bytes` as text in the charset named `charset` ("utf-8", "big5", "windows-1252",
/// ...; case ignored) and brings the result to a Text: code page 936, "?" for a character
/// that it lacks (tag characters are dropped) and for each code unit of the charset that does
/// not decode, ending at the first U+0000 as every Text does. A leading byte-order mark is
/// dropped. The text stops before the first character that would take it past `max_bytes`,
/// as a text can be several times the size of its bytes. std::nullopt when no converter
/// knows the charset.
std::optional<BoundedText> decode_charset(const Bytes& bytes, const Text& charset,
                                          std::size_t max_bytes);

/// Whether `charset` names code page 936, or GB 2312 which it extends, by a name that pages
/// and browsers use for it ("gbk", "gb2312", "cp936", "x-gbk", ...; case ignored): a text
/// in it is a Text already.
bool names_code_page_936(const Text& charset);
