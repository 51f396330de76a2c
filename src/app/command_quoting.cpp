#include "command_quoting.h"

#include <string>

#include "codepage.h"

Text quote_for_shell(const Text& value) {
    const std::string& s = value.bytes();
    std::string quoted;
    quoted.reserve(s.size());
    // Stepping as the console host's decoder reads the line: a byte that the decoder takes
    // on its own can never hide the quote or backslash after it.
    for (std::size_t i = 0; i < s.size(); i += decoded_char_size_at(s, i)) {
        const char c = s[i];
        if (c == '\\' || c == '"' || c == '$' || c == '`') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            // The shell starts with IFS set to blank, tab, line feed: dropping the first
            // two characters leaves the line feed, expanded inside the quotes.
            quoted += "${IFS#??}";
        } else {
            quoted += escaper_char_at(s, i);
        }
    }
    return Text(quoted);
}
