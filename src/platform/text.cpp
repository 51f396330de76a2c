/*
 * Implements the code page 936 text routines declared alongside, plus byte helpers for network
 * data and Bytes. Any routine that must not split a double-byte character walks with char_size_at.
 * The searches instead jump with std::string_view::find or find_folded and ask a BoundaryCursor
 * whether each hit starts a character; a cursor is made fresh for each search and fed rising
 * indices. Case folding touches only ASCII letters. Results are built as new Text values, so the
 * constructor's cut at the first zero byte applies to them too.
 */
#include "text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "codepage.h"

namespace {

unsigned char byte_at(const std::string& s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Fails when `sought` would run past the end. Otherwise compares at `i` whether or not `i` starts
// a character; callers choose `i` by stepping whole characters.
bool matches_at(const std::string& s, std::size_t i, const std::string& sought, bool ignore_case) {
    if (i + sought.size() > s.size()) {
        return false;
    }
    if (!ignore_case) {
        return s.compare(i, sought.size(), sought) == 0;
    }
    for (std::size_t k = 0; k < sought.size(); ++k) {
        if (fold(s[i + k]) != fold(sought[k])) {
            return false;
        }
    }
    return true;
}

/// Answers whether candidate byte indices start a character, for a search that jumps from
/// candidate to candidate instead of stepping through every character. Any byte below 128
/// ends a character, so the parity of the run of high bytes between the last such byte (or
/// the last known boundary) and the candidate decides. Candidates must come in rising
/// order; each byte is looked at once in all, so a whole search stays linear.
class BoundaryCursor {
  public:
    explicit BoundaryCursor(std::string_view s) : s_(s) {}

    // Walks back over high bytes no further than known_, and the parity of that run decides. For
    // bytes 'a' B0 A1 B0 and candidate 3, the run is 1..2, length 2, so 3 starts a character.
    // Candidate 2 gives a run of 1, so it does not, and known_ becomes 3.
    bool starts_char(std::size_t i) {
        std::size_t run_start = i;
        while (run_start > known_ && static_cast<unsigned char>(s_[run_start - 1]) >= 128) {
            --run_start;
        }
        const bool boundary = (i - run_start) % 2 == 0;
        // A second byte at i means the character after it starts at i + 1.
        known_ = boundary ? i : i + 1;
        return boundary;
    }

  private:
    std::string_view s_;
    // An index known to start a character (0 at first); the backward walk stops there, which is
    // why candidates must rise.
    std::size_t known_ = 0;
};

/// The first index at or after `from` where `sought` (not empty) matches, ASCII letters
/// folded; npos when none.
std::size_t find_folded(std::string_view s, std::string_view sought, std::size_t from) {
    // Compares the first byte before entering the inner loop.
    for (std::size_t i = from; i + sought.size() <= s.size(); ++i) {
        if (fold(s[i]) != fold(sought.front())) {
            continue;
        }
        std::size_t k = 1;
        while (k < sought.size() && fold(s[i + k]) == fold(sought[k])) {
            ++k;
        }
        if (k == sought.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

/// The first occurrence of `sought` (not empty) in `s` that starts a character, searching
/// from byte index `from`; npos when none.
std::size_t find_on_boundary(std::string_view s, std::string_view sought, std::size_t from,
                             bool ignore_case, BoundaryCursor& cursor) {
    for (std::size_t i = from; i < s.size(); ++i) {
        // `i` jumps to the next raw hit. If that hit lands on a second byte, the loop's ++i
        // resumes one past it, so hits reach the cursor in rising order.
        i = ignore_case ? find_folded(s, sought, i) : s.find(sought, i);
        if (i == std::string_view::npos || cursor.starts_char(i)) {
            return i;
        }
    }
    return std::string_view::npos;
}

/// Changes ASCII letters by `change`, stepping over double-byte characters whole.
template <typename Change>
Text map_ascii(const Text& text, Change change) {
    std::string out = text.bytes();
    // A lone high byte at the end counts as size 1 and reaches `change`, which leaves bytes of 128
    // or more unchanged.
    for (std::size_t i = 0; i < out.size(); i += char_size_at(out, i)) {
        if (char_size_at(out, i) == 1) {
            out[i] = change(out[i]);
        }
    }
    return Text(out);
}

}  // namespace

std::size_t char_size_at(std::string_view gbk, std::size_t index) {
    // A lead byte in the last position counts as 1, so no walk steps past the end. In "a" B0,
    // index 1 gives 1.
    return (static_cast<unsigned char>(gbk[index]) >= 128 && index + 1 < gbk.size()) ? 2 : 1;
}

Text::Text(std::string_view gbk_bytes) {
    // A long text is sought for its zero byte and copied piece by piece, so that each piece
    // is read from memory once rather than twice (a body of many megabytes comes here).
    constexpr std::size_t piece = std::size_t{64} << 10;
    if (gbk_bytes.size() <= piece) {
        // With no zero byte, find gives npos and substr keeps the whole view.
        bytes_.assign(gbk_bytes.substr(0, gbk_bytes.find('\0')));
        return;
    }
    bytes_.reserve(gbk_bytes.size());
    // Stops after the first piece holding a zero. A 200 KiB text with a zero at byte 70000 appends
    // 65536 bytes, then 4464, then breaks.
    for (std::size_t at = 0; at < gbk_bytes.size(); at += piece) {
        const std::string_view part = gbk_bytes.substr(at, piece);
        const std::size_t zero = part.find('\0');
        bytes_.append(part.substr(0, zero));
        if (zero != std::string_view::npos) {
            break;
        }
    }
}

Text::Text(std::string&& gbk_bytes) : bytes_(std::move(gbk_bytes)) {
    // The moved-in buffer is kept as is; it is shrunk only when a zero byte cut it short.
    const std::size_t zero = bytes_.find('\0');
    if (zero != std::string::npos) {
        bytes_.resize(zero);
        bytes_.shrink_to_fit();
    }
}

Text TextList::at(int index) const {
    if (index < 1 || index > count()) {
        return {};
    }
    return items_[static_cast<std::size_t>(index - 1)];
}

Text text_literal(std::string_view utf8) {
    return utf8_to_gbk(utf8);
}

int text_length(const Text& text) {
    return static_cast<int>(text.size());
}

Text text_left(const Text& text, int count) {
    if (count < 1) {
        return {};
    }
    // substr clips a count past the end. Counting bytes can cut a double-byte character in half.
    return Text(std::string_view(text.bytes()).substr(0, static_cast<std::size_t>(count)));
}

Text text_right(const Text& text, int count) {
    if (count < 1) {
        return {};
    }
    // `n` keeps the start inside the text: a count of 10 on a 4-byte text gives the whole text.
    const std::size_t n = std::min(text.size(), static_cast<std::size_t>(count));
    return Text(std::string_view(text.bytes()).substr(text.size() - n));
}

Text text_mid(const Text& text, int start, int count) {
    if (count < 1) {
        return {};
    }
    // A start of 0 or less reads as 1; start 3 gives the 0-based index 2.
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= text.size()) {
        return {};
    }
    return Text(std::string_view(text.bytes()).substr(from, static_cast<std::size_t>(count)));
}

int find_text(const Text& text, const Text& sought, int start, bool ignore_case) {
    const std::string_view s = text.bytes();
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= s.size()) {
        return -1;
    }
    // Checked after the range test, so an empty `sought` gives 1 whatever `start` was, as long as
    // `start` lies inside the text.
    if (sought.empty()) {
        return 1;
    }
    BoundaryCursor cursor(s);
    const std::size_t found = find_on_boundary(s, sought.bytes(), from, ignore_case, cursor);
    return found == std::string_view::npos ? -1 : static_cast<int>(found) + 1;
}

std::size_t find_on_char_boundary(std::string_view s, std::string_view sought, std::size_t from) {
    BoundaryCursor cursor(s);
    return find_on_boundary(s, sought, from, false, cursor);
}

std::vector<std::string_view> crlf_lines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        // A text ending in CR LF gives no empty last line, since `start` then equals the size. Two
        // CR LF in a row give an empty view. The empty text gives no lines.
        std::size_t end = bytes.find("\r\n", start);
        if (end == std::string_view::npos) {
            end = bytes.size();
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

int find_text_reverse(const Text& text, const Text& sought, int start, bool ignore_case) {
    const std::string_view s = text.bytes();
    // `start` 1 or less leaves no bytes to search.
    if (start <= 1 || s.empty()) {
        return -1;
    }
    if (sought.empty()) {
        return 1;
    }
    // The occurrence must lie wholly within the first `start` - 1 bytes. Boundaries are
    // only known going forwards, so take the last of the forward finds.
    const std::string_view head = s.substr(0, static_cast<std::size_t>(start) - 1);
    BoundaryCursor cursor(head);
    int found = -1;
    // Resuming at i + 1 lets occurrences overlap: "aa" in "aaa" is found at 0, then 1, giving 2.
    for (std::size_t i = find_on_boundary(head, sought.bytes(), 0, ignore_case, cursor);
         i != std::string_view::npos;
         i = find_on_boundary(head, sought.bytes(), i + 1, ignore_case, cursor)) {
        found = static_cast<int>(i) + 1;
    }
    return found;
}

bool text_starts_with(const Text& text, const Text& prefix) {
    return text.bytes().starts_with(prefix.bytes());
}

Text replace_text(const Text& text, const Text& sought, const Text& replacement, int start,
                  int count, bool case_sensitive) {
    const std::string& s = text.bytes();
    // The empty text, or an empty `sought`, comes back unchanged.
    if (sought.empty() || s.empty()) {
        return text;
    }
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    std::string out;
    out.reserve(s.size());
    int replaced = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Replacements start only at indices reached by whole-character steps. A `from` on a
        // second byte thus takes effect at the next character start.
        if (i >= from && (count <= 0 || replaced < count) &&
            matches_at(s, i, sought.bytes(), !case_sensitive)) {
            out += replacement.bytes();
            i += sought.size();
            ++replaced;
            continue;
        }
        const std::size_t n = char_size_at(s, i);
        out.append(s, i, n);
        i += n;
    }
    return Text(out);
}

TextList split_text(const Text& text, const Text& separator, int max_items) {
    TextList list;
    const std::string& s = text.bytes();
    if (s.empty()) {
        return list;
    }
    if (separator.empty()) {
        list.append(text);
        return list;
    }
    std::size_t piece_start = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Once `max_items` is reached, the rest of the text is dropped rather than kept as a last
        // item. For "a,b,c" with "," and 2, the result is "a", "b".
        if (max_items > 0 && list.count() >= max_items) {
            return list;
        }
        if (matches_at(s, i, separator.bytes(), false)) {
            list.append(Text(std::string_view(s).substr(piece_start, i - piece_start)));
            i += separator.size();
            piece_start = i;
            continue;
        }
        i += char_size_at(s, i);
    }
    // A trailing piece is added only when not empty: "a," gives "a", while ",a" gives "" and "a".
    if (piece_start < s.size() && (max_items <= 0 || list.count() < max_items)) {
        list.append(Text(std::string_view(s).substr(piece_start)));
    }
    return list;
}

bool ends_inside_character(const Text& text) {
    const std::string& s = text.bytes();
    std::size_t i = 0;
    // Stops with `i` on the last byte or one past it. For "a" B0, `i` ends at 1, the last byte,
    // and it is high, so the result is true. For B0 A1 it ends at 2, so false.
    while (i + 1 < s.size()) {
        i += char_size_at(s, i);
    }
    return i + 1 == s.size() && byte_at(s, i) >= 128;
}

Text trim(const Text& text) {
    const std::string& s = text.bytes();
    std::size_t first = 0;
    std::size_t last = 0;  // one past the last byte kept
    bool seen = false;
    // Walks whole characters, so 161 161 counts as a blank only when it is one character, not a
    // second byte followed by a lead byte.
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t n = char_size_at(s, i);
        const bool blank =
            (n == 1 && s[i] == ' ') || (n == 2 && byte_at(s, i) == 161 && byte_at(s, i + 1) == 161);
        if (!blank) {
            if (!seen) {
                first = i;
                seen = true;
            }
            last = i + n;
        }
        i += n;
    }
    return seen ? Text(std::string_view(s).substr(first, last - first)) : Text();
}

Text to_upper(const Text& text) {
    return map_ascii(
        text, [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
}

Text to_lower(const Text& text) {
    return map_ascii(text, fold);
}

std::string lower_ascii(std::string_view bytes) {
    std::string out(bytes);
    // Byte by byte with fold, with no stepping over double-byte characters.
    std::transform(out.begin(), out.end(), out.begin(), fold);
    return out;
}

std::string_view trim_blanks(std::string_view bytes) {
    const std::size_t first = bytes.find_first_not_of(" \t");
    // A view of only blanks and tabs gives the empty view.
    if (first == std::string_view::npos) {
        return {};
    }
    return bytes.substr(first, bytes.find_last_not_of(" \t") - first + 1);
}

Text char_from_code(int code) {
    // Zero is refused because a Text cannot hold a zero byte.
    if (code < 1 || code > 255) {
        return {};
    }
    return Text(std::string(1, static_cast<char>(code)));
}

int char_code(const Text& text, int position) {
    if (position < 1 || static_cast<std::size_t>(position) > text.size()) {
        return 0;
    }
    // byte_at reads the byte unsigned, so the result lies in 0..255.
    return byte_at(text.bytes(), static_cast<std::size_t>(position - 1));
}

Text blank_text(int count) {
    return count < 1 ? Text() : Text(std::string(static_cast<std::size_t>(count), ' '));
}

int compare_text(const Text& a, const Text& b, bool case_sensitive) {
    // Folding only single-byte characters keeps a double-byte character whole.
    const int r = case_sensitive ? a.bytes().compare(b.bytes())
                                 : to_lower(a).bytes().compare(to_lower(b).bytes());
    // Any sign from std::string::compare is narrowed to -1, 0 or 1.
    if (r == 0) {
        return 0;
    }
    return r < 0 ? -1 : 1;
}

Text to_text(std::int64_t number) {
    return Text(std::to_string(number));
}

Text to_text(const Bytes& bytes) {
    return Text(bytes.str());
}

Bytes to_bytes(const Text& text) {
    return Bytes(text.bytes());
}

int to_int(const Text& text) {
    std::string_view s = text.bytes();
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    // Only '+' is removed by hand; from_chars reads a '-' itself. " +42abc" gives 42.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    int value = 0;
    // On no digits or out of range, from_chars leaves `value` at 0, which is returned. Only spaces
    // are skipped, not tabs.
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

int bytes_length(const Bytes& bytes) {
    return static_cast<int>(bytes.size());
}

Bytes bytes_left(const Bytes& bytes, int count) {
    if (count < 1) {
        return {};
    }
    return Bytes(bytes.str().substr(0, static_cast<std::size_t>(count)));
}

Bytes bytes_mid(const Bytes& bytes, int start, int count) {
    if (count < 1) {
        return {};
    }
    const std::size_t from = static_cast<std::size_t>(std::max(start, 1) - 1);
    if (from >= bytes.size()) {
        return {};
    }
    return Bytes(bytes.str().substr(from, static_cast<std::size_t>(count)));
}

Bytes blank_bytes(int count) {
    // Bytes, unlike Text, keeps zero bytes, so this yields `count` of them.
    return count < 1 ? Bytes() : Bytes(std::string(static_cast<std::size_t>(count), '\0'));
}

Bytes bytes_from_address(const void* address, int size) {
    if (address == nullptr || size < 1) {
        return {};
    }
    // The Bytes constructor copies `size` bytes from `address` into its own string.
    return {address, static_cast<std::size_t>(size)};
}

Text bytes_value(const Bytes& bytes, BytesValueType type) {
    switch (type) {
        case BytesValueType::text:
            // to_text cuts at the first zero byte through the Text constructor. Any other type
            // value falls through to the empty text.
            return to_text(bytes);
    }
    return {};
}
