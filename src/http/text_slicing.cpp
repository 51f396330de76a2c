/*
 * Cuts a piece out of a text around separators, on 1-based positions, with find_text and
 * find_text_reverse giving -1 when nothing is found. text_after and text_before each choose a
 * forward or a reverse search by the sign of start_position. The reverse search goes through
 * find_skipping_end, which turns a count of bytes to leave out into the position where the search
 * starts. text_between searches forwards for both markers, and looks for the right one only past
 * the end of the left one.
 */
#include "text_slicing.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

namespace {

/// |start_position| without overflow for the most negative value.
int magnitude(int start_position) {
    const std::int64_t m = std::abs(static_cast<std::int64_t>(start_position));
    // Example: INT_MIN has no positive int, so its 64-bit magnitude 2147483648 is clamped to
    // INT_MAX.
    return static_cast<int>(std::min<std::int64_t>(m, std::numeric_limits<int>::max()));
}

/// The reverse search that leaves the last `skipped` bytes out of the text.
int find_skipping_end(const Text& text, const Text& sought, int skipped, bool ignore_case) {
    // Example: a 5-byte text with 2 skipped starts at 4. Skipping 5 or more gives a start of 1 or
    // below, and then nothing is searched.
    const std::int64_t start = std::int64_t{text_length(text)} - skipped + 1;
    if (start <= 1) {
        return -1;
    }
    return find_text_reverse(text, sought, static_cast<int>(start), ignore_case);
}

Text with_quotes(const Text& marker) {
    return replace_text(marker, text_literal("#引号"), Text("\""));
}

}  // namespace

Text text_after(const Text& text, const Text& separator, int start_position, bool ignore_case) {
    const int found = start_position < 0
                          ? find_text(text, separator, magnitude(start_position), ignore_case)
                          : find_skipping_end(text, separator, start_position, ignore_case);
    if (found == -1) {
        return {};
    }
    // Example: in "a=b=c", the last "=" is found at 4, so the result keeps 5 - 1 - 4 + 1 = 1 byte,
    // which is "c".
    return text_right(text, text_length(text) - text_length(separator) - found + 1);
}

Text text_before(const Text& text, const Text& separator, int start_position, bool ignore_case) {
    int found = -1;
    if (start_position >= 0) {
        found = find_text(text, separator, start_position, ignore_case);
    } else {
        // -1 means the whole text here, unlike 1 in text_after.
        const int skipped = start_position == -1 ? 0 : magnitude(start_position);
        found = find_skipping_end(text, separator, skipped, ignore_case);
    }
    if (found == -1) {
        return {};
    }
    return text_left(text, found - 1);
}

Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  int start_position, bool ignore_case) {
    const Text left = with_quotes(left_marker);
    const Text right = with_quotes(right_marker);
    const int left_at = find_text(text, left, start_position, ignore_case);
    if (left_at == -1) {
        return {};
    }
    // The right marker counts only after the end of the left one.
    const int from = left_at + text_length(left);
    const int right_at = find_text(text, right, from, ignore_case);
    if (right_at == -1) {
        return {};
    }
    // Example: in "<b>hi</b>", "<b>" is at 1 and from is 4; "</b>" is at 6, so 2 bytes are taken
    // from 4, which gives "hi".
    return text_mid(text, from, right_at - from);
}
