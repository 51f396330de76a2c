#pragma once

#include "text.h"

// A header block is header lines ("Name: value") separated by CR LF; a line's name is
// everything before its first colon. Only CR LF separates lines.

/// The lines of a header block as it came from the network, split at the bytes CR LF and
/// nothing else: a line that ends in a lead byte keeps its line end to itself.
TextList header_block_lines(const Text& block);

/// The block with the first letter of each hyphen-separated word of every name
/// upper-cased; nothing else changes. Lines without a colon are dropped, and the result
/// has no CR LF after its last line (empty when no line has a colon).
Text normalise_header_lines(const Text& headers);

/// The word with its first byte upper-cased when that is an ASCII letter.
Text capitalise_first(const Text& word);

/// The value of the first line that starts with `name` (byte for byte, with case): the
/// text after the last `name` + ": " in that line, untrimmed. Empty when no line starts
/// with `name`, or when the first one that does holds no `name` + ": ".
Text header_value(const Text& headers, const Text& name);
