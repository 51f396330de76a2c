#pragma once

#include <optional>

#include "text.h"

/// Reads `bytes` as text in the charset named `charset` ("utf-8", "big5", "windows-1252",
/// ...; case ignored) and brings the result to a Text: code page 936, "?" for a character
/// that it lacks (tag characters are dropped) and for each code unit of the charset that does
/// not decode, ending at the first U+0000 as every Text does. A leading byte-order mark is
/// dropped. std::nullopt when no converter knows the charset.
std::optional<Text> decode_charset(const Bytes& bytes, const Text& charset);
