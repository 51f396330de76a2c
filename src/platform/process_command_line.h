#pragma once

#include "text.h"

/// Splits a command line into arguments by the Windows rules: blanks and tabs separate
/// arguments outside double quotes; 2n backslashes before a double quote give n backslashes
/// and the quote opens or closes a quoted stretch, 2n+1 give n backslashes and a literal
/// quote; other backslashes are literal; inside a quoted stretch "" is a literal quote. The
/// program's own argument follows the same rules (a path here may hold a quote). It steps by
/// the characters that the code page 936 decoder reads (decoded_char_size_at), which is how
/// each argument is decoded afterwards.
TextList split_command_line(const Text& command_line);

/// `value` escaped for the inside of a double-quoted argument read by split_command_line:
/// a quote becomes \", and backslashes before a quote or at the end are doubled. Placed
/// between two double quotes it reads back as one argument that decodes exactly as `value`
/// does (a lead byte standing alone goes out as its "?", see escaper_char_at).
Text quote_for_command_line(const Text& value);
