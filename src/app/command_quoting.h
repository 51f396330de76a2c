#pragma once

#include "text.h"

/// `value` escaped for the inside of a double-quoted word of /bin/sh, as the console host
/// and "1.bat" hand each line to it: \ " $ and ` get a backslash, and a line feed becomes
/// an expansion that gives one (a raw one would end the line early). Placed between two
/// double quotes it stays exactly one argument with exactly this value. Double-byte
/// characters pass whole, since their second byte may look like a backslash.
Text quote_for_shell(const Text& value);
