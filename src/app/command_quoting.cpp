#include "command_quoting.h"

#include <string>

Text quote_for_shell(const Text& value) {
    const std::string& s = value.bytes();
    std::string quoted;
    quoted.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (char_size_at(s, i) == 2) {
            quoted.append(s, i, 2);
            ++i;
        } else if (c == '\\' || c == '"' || c == '$' || c == '`') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\n') {
            // The shell starts with IFS set to blank, tab, line feed: dropping the first
            // two characters leaves the line feed, expanded inside the quotes.
            quoted += "${IFS#??}";
        } else {
            quoted += c;
        }
    }
    return Text(quoted);
}
