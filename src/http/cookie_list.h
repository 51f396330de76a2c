#pragma once

#include "text.h"

// A cookie list is items separated by "; " (a semicolon and one blank), each normally
// name=value. Names compare byte for byte with case; an item ending in "=deleted" marks
// its cookie as deleted.

/// Merges the cookies sent with those received: the received items in their order, then
/// the sent items whose names were not received (the first of each name), without deleted
/// items, items holding CR or LF and repeated identical items. Both lists are trimmed first
/// and a closing ";" counts as a separator. On return `sent` holds the merged list too, and
/// `received` the received list as trimmed.
Text merge_cookies(Text& sent, Text& received);

/// The list without the items that hold a CR or LF byte: sent in a header line, such an
/// item would end the line and start one of its own. Items are split at "; " and the kept
/// ones joined again; a list without such an item is returned exactly as given.
Text without_broken_items(const Text& list);

/// The item's name: the text before its first "=" (the whole item without one), trimmed.
Text cookie_name(const Text& item);

/// Whether an item of the list has exactly the name `name` (compared untrimmed).
bool has_cookie_named(const TextList& list, const Text& name);

/// The text with repeated pieces dropped, keeping the first of each. Pieces are split at
/// `separator`, or are the characters of the text (as split_chars cuts them) without one.
Text dedupe_items(const Text& text, const Text& separator = Text());

/// Replaces `items` with the characters of the text: a byte of 129 or more with the byte
/// after it, or a CR LF pair, is one item; every other byte, and the last byte, is one.
/// Returns the number of items.
int split_chars(const Text& text, TextList& items);

/// The 1-based index of the first item equal to `item`, or -1.
int find_item(const TextList& list, const Text& item);
