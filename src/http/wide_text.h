#pragma once

#include <cstddef>

#include "text.h"

// Code page 936 text to and from UTF-16 for interfaces that take wide strings. UTF-16
// values are Bytes of little-endian code units. What cannot be converted gives an empty
// result; a character that code page 936 lacks becomes "?".

/// The text as UTF-16 with one zero unit after it (left out with `drop_terminator`), so the
/// data is a NUL-terminated wide string. The empty text gives the empty Bytes either way.
Bytes ansi_to_wide(const Text& text, bool drop_terminator = false);

/// The size in bytes of ansi_to_wide's result for `units` UTF-16 units. Counted in size_t:
/// from 2^30 - 1 units on, the size is beyond a 32-bit int.
std::size_t wide_bytes_size(std::size_t units, bool drop_terminator);

/// The UTF-16 units of `wide` (an odd last byte is ignored) as a text, up to the first zero
/// unit if there is one.
Text wide_to_ansi(const Bytes& wide);

/// The text's first byte; the text is NUL-terminated there. Valid while the text lives.
const char* text_data(const Text& text);

/// The first data byte, or null for the empty value. Valid while the value lives.
const char* bytes_data(const Bytes& bytes);
