#pragma once

#include "text.h"

/// `value` escaped for the inside of a double-quoted word of /bin/sh, as the console host
/// and "1.bat" hand each line to it: \ " $ and ` get a backslash, and a line feed becomes
/// an expansion that gives one (a raw one would end the line early). Placed between two
/// double quotes it stays exactly one argument, which the shell receives exactly as the
/// console host decodes `value`: characters are those of the code page 936 decoder
/// (decoded_char_size_at, escaper_char_at), so a second byte that looks like a backslash
/// passes with its lead byte, and a byte that the decoder reads alone hides nothing.
Text quote_for_shell(const Text& value);
