#include "cookie_list.h"

#include <algorithm>
#include <string>

namespace {

/// Trimmed, with a blank after a closing ";" so that it splits like a separator.
Text prepare_list(const Text& list) {
    Text trimmed = trim(list);
    if (char_code(trimmed, text_length(trimmed)) == ';') {
        trimmed += Text(" ");
    }
    return trimmed;
}

/// Whether the text holds a line end, byte for byte: a lead byte must not hide the CR
/// after it.
bool holds_line_end(const Text& text) {
    return text.bytes().find_first_of("\r\n") != std::string::npos;
}

/// The items of the list, split at "; ", without those that hold a line end.
TextList intact_items(const Text& list) {
    TextList kept;
    for (const Text& item : split_text(list, Text("; "))) {
        if (!holds_line_end(item)) {
            kept.append(item);
        }
    }
    return kept;
}

}  // namespace

Text merge_cookies(Text& sent, Text& received) {
    const Text separator("; ");
    sent = prepare_list(sent);
    received = prepare_list(received);
    // Filtered as split: joined and split again, an empty last item would be lost.
    const TextList sent_items = intact_items(sent);
    TextList items = intact_items(received);
    // Sent items appended here also count, so the first sent item of a name wins.
    for (const Text& item : sent_items) {
        if (!has_cookie_named(items, cookie_name(item))) {
            items.append(item);
        }
    }
    const Text deleted("=deleted");
    Text merged;
    for (const Text& item : items) {
        if (text_right(item, text_length(deleted)) != deleted) {
            merged += item + separator;
        }
    }
    sent = dedupe_items(text_left(merged, text_length(merged) - 2), separator);
    return sent;
}

Text without_broken_items(const Text& list) {
    if (!holds_line_end(list)) {
        return list;
    }
    const Text separator("; ");
    Text kept;
    bool any = false;
    for (const Text& item : intact_items(list)) {
        kept += any ? separator + item : item;
        any = true;
    }
    return kept;
}

Text cookie_name(const Text& item) {
    const int equals = find_text(item, Text("="));
    return trim(equals == -1 ? item : text_left(item, equals - 1));
}

bool has_cookie_named(const TextList& list, const Text& name) {
    return std::ranges::any_of(list, [&](const Text& item) { return cookie_name(item) == name; });
}

Text dedupe_items(const Text& text, const Text& separator) {
    TextList pieces;
    if (separator.empty()) {
        split_chars(text, pieces);
    } else {
        pieces = split_text(text, separator);
    }
    TextList seen;
    Text result;
    for (const Text& piece : pieces) {
        if (find_item(seen, piece) == -1) {
            seen.append(piece);
            result += piece + separator;
        }
    }
    return text_left(result, text_length(result) - text_length(separator));
}

int split_chars(const Text& text, TextList& items) {
    items.clear();
    const int length = text_length(text);
    int position = 1;
    while (position <= length) {
        const int code = char_code(text, position);
        // 128 stands alone here, unlike in searches.
        const bool pair = position < length &&
                          (code >= 129 || (code == '\r' && char_code(text, position + 1) == '\n'));
        const int size = pair ? 2 : 1;
        items.append(text_mid(text, position, size));
        position += size;
    }
    return items.count();
}

int find_item(const TextList& list, const Text& item) {
    int index = 1;
    for (const Text& candidate : list) {
        if (candidate == item) {
            return index;
        }
        ++index;
    }
    return -1;
}
