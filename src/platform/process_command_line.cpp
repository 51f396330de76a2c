/*
 * Converts between one command-line string and its arguments by the Windows quoting rules,
 * stepping through code page 936 texts one decoded character at a time. quote_for_command_line
 * produces what split_command_line reads back unchanged.
 */
#include "process_command_line.h"

#include <string>

#include "codepage.h"

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

TextList split_command_line(const Text& command_line) {
    const std::string& s = command_line.bytes();
    TextList arguments;
    std::size_t i = 0;
    while (true) {
        while (i < s.size() && is_blank(s[i])) {
            ++i;
        }
        // A line that is empty or holds only blanks gives no arguments; "" on its own still gives
        // one empty argument, since the inner loop starts on the quote.
        if (i == s.size()) {
            break;
        }
        std::string argument;
        bool quoted = false;
        while (i < s.size() && (quoted || !is_blank(s[i]))) {
            if (s[i] == '\\') {
                std::size_t backslashes = 0;
                while (i < s.size() && s[i] == '\\') {
                    ++backslashes;
                    ++i;
                }
                if (i < s.size() && s[i] == '"') {
                    argument.append(backslashes / 2, '\\');
                    if (backslashes % 2 == 1) {
                        argument += '"';
                        ++i;
                    }
                } else {
                    argument.append(backslashes, '\\');
                }
            } else if (s[i] == '"') {
                if (quoted && i + 1 < s.size() && s[i + 1] == '"') {
                    argument += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                // A multi-byte character is copied whole, so none of its later bytes is taken as a
                // blank, quote or backslash.
                const std::size_t size = decoded_char_size_at(s, i);
                argument.append(s, i, size);
                i += size;
            }
        }
        arguments.append(Text(argument));
    }
    return arguments;
}

Text quote_for_command_line(const Text& value) {
    const std::string& s = value.bytes();
    std::string quoted;
    std::size_t backslashes = 0;
    for (std::size_t i = 0; i < s.size();) {
        if (s[i] == '\\') {
            ++backslashes;
            quoted += '\\';
            ++i;
            continue;
        }
        // Example: a\"b becomes a\\\"b, which split_command_line reads back as one backslash and a
        // literal quote.
        if (s[i] == '"') {
            quoted.append(backslashes + 1, '\\');
            quoted += '"';
            ++i;
        } else {
            quoted += escaper_char_at(s, i);
            i += decoded_char_size_at(s, i);
        }
        // Only a run of backslashes directly before a quote or the end is doubled; backslashes
        // before other characters stay single, because the splitter keeps those literal.
        backslashes = 0;
    }
    // Backslashes before the closing quote that follows the value.
    quoted.append(backslashes, '\\');
    return Text(quoted);
}
