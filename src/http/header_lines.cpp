/*
 * Reshapes and reads header blocks. normalise_header_lines rebuilds a block line by line, and
 * header_block_lines splits a block at the raw CR LF bytes. normalise_header_lines searches
 * through find_on_char_boundary, so a byte that trails a lead byte is never taken for CR, LF, ":"
 * or "-".
 */
#include "header_lines.h"

#include <string>
#include <string_view>

#include "text_slicing.h"

namespace {

// Only a to z change; every other byte, including a lead byte, passes through as it is.
char upper_ascii(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

Text normalise_header_lines(const Text& headers) {
    // One pass over the bytes: the lines are split at CR LF and each name's words are split
    // at "-" stepping over double-byte characters, as the text routines split them, and the
    // first byte of every word is upper-cased.
    const std::string_view s = headers.bytes();
    std::string block;
    block.reserve(s.size());
    std::size_t start = 0;
    while (start < s.size()) {
        std::size_t end = find_on_char_boundary(s, "\r\n", start);
        if (end == std::string_view::npos) {
            end = s.size();
        }
        const std::string_view line = s.substr(start, end - start);
        // Steps past the CR LF. After the last line, start passes the end and the loop stops.
        start = end + 2;
        const std::size_t colon = find_on_char_boundary(line, ":");
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::size_t first = block.size();
        block.append(line);
        // The line holds a colon, so it has at least one byte here.
        block[first] = upper_ascii(block[first]);
        const std::string_view name = line.substr(0, colon);
        // A hyphen that ends the name has no word after it, and the loop stops there. For example,
        // "content-type: x" becomes "Content-Type: x".
        for (std::size_t hyphen = find_on_char_boundary(name, "-");
             hyphen != std::string_view::npos && hyphen + 1 < name.size();
             hyphen = find_on_char_boundary(name, "-", hyphen + 1)) {
            block[first + hyphen + 1] = upper_ascii(block[first + hyphen + 1]);
        }
        block += "\r\n";
    }
    if (!block.empty()) {
        // Removes the CR LF that follows the last kept line.
        block.resize(block.size() - 2);
    }
    return Text(block);
}

TextList header_block_lines(const Text& block) {
    TextList lines;
    for (const std::string_view line : crlf_lines(block.bytes())) {
        lines.append(Text(line));
    }
    return lines;
}

Text capitalise_first(const Text& word) {
    return to_upper(text_left(word, 1)) + text_mid(word, 2, text_length(word));
}

Text header_value(const Text& headers, const Text& name) {
    for (const Text& line : split_text(headers, Text("\r\n"))) {
        if (text_starts_with(line, name)) {
            return text_after(line, name + Text(": "));
        }
    }
    return {};
}
