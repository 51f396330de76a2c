/*
 * Splits a path into directory, file name and extension by scanning its bytes in char_size_at
 * steps, so bytes inside a longer character are never tested as separators, dots or colons.
 */
#include "path_routines.h"

#include <string>

#include "file_system.h"

namespace {

constexpr char separator = '/';
constexpr char other_separator = '\\';

/// Where the last component starts: after the last separator or colon that is followed by
/// something other than a separator.
std::size_t last_component_start(const std::string& s) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); i += char_size_at(s, i)) {
        const char c = s[i];
        // Example: for "a/b/" the "/" at 1 sets start to 2, while the final "/" has nothing after
        // it, so the component is "b/".
        if ((c == separator || c == other_separator || c == ':') && i + 1 < s.size() &&
            s[i + 1] != separator && s[i + 1] != other_separator) {
            start = i + 1;
        }
    }
    return start;
}

}  // namespace

bool is_directory(const Text& file_path) {
    const std::uint32_t attributes = file_attributes(file_path);
    return attributes != invalid_file_attributes && (attributes & file_attribute_directory) != 0;
}

Text directory_of(const Text& file_path) {
    if (is_directory(file_path)) {
        return file_path;
    }
    const int position = find_text_reverse(file_path, Text("/"));
    return position < 0 ? Text() : text_left(file_path, position);
}

Text file_name_of(const Text& file_path) {
    const std::string& s = file_path.bytes();
    const Text component(s.substr(last_component_start(s)));
    // That "b/" case lands here and gives the empty text.
    if (!component.empty() && component.bytes().back() == separator) {
        return {};
    }
    // Example: "a.tar.gz" has the extension ".gz", so 8 minus 3 leaves "a.tar".
    return text_left(component, text_length(component) - text_length(extension_of(component)));
}

Text extension_of(const Text& file_path) {
    const std::string& s = file_path.bytes();
    std::size_t dot = std::string::npos;
    for (std::size_t i = 0; i < s.size(); i += char_size_at(s, i)) {
        // A blank or "/" after a dot cancels it: "a.b c" and "d.x/f" have no extension.
        if (s[i] == separator || s[i] == ' ') {
            dot = std::string::npos;
        } else if (s[i] == '.') {
            dot = i;
        }
    }
    return dot == std::string::npos ? Text() : Text(s.substr(dot));
}
