#include "header_lines.h"

#include <string>

#include "text_slicing.h"

namespace {

Text capitalise_words(const Text& name) {
    const Text hyphen("-");
    if (find_text(name, hyphen) == -1) {
        return capitalise_first(name);
    }
    Text joined;
    for (const Text& word : split_text(name, hyphen)) {
        joined += capitalise_first(word) + hyphen;
    }
    return text_left(joined, text_length(joined) - 1);
}

}  // namespace

Text normalise_header_lines(const Text& headers) {
    const Text line_end("\r\n");
    Text block;
    for (const Text& line : split_text(headers, line_end)) {
        const int colon = find_text(line, Text(":"));
        if (colon == -1) {
            continue;
        }
        const Text name = capitalise_words(text_left(line, colon - 1));
        // A name that ends in a hyphen comes back one byte shorter; the tail restores it.
        block += name + text_right(line, text_length(line) - text_length(name)) + line_end;
    }
    return text_left(block, text_length(block) - 2);
}

TextList header_block_lines(const Text& block) {
    const std::string& bytes = block.bytes();
    TextList lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            end = bytes.size();
        }
        lines.append(Text(bytes.substr(start, end - start)));
        start = end + 2;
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
