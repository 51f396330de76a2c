#pragma once

#include "text.h"

// Cutting a piece out of a text around separators. Nothing found gives the empty text;
// `ignore_case` makes ASCII letters match regardless of case in every search made.

/// The text after an occurrence of `separator`. By default after the last one; a positive
/// `start_position` k leaves the last k bytes out of that reverse search, so the occurrence
/// must end at least k bytes before the end. A negative one searches forwards instead,
/// from position |start_position|, and cuts after the first occurrence found.
Text text_after(const Text& text, const Text& separator, int start_position = 0,
                bool ignore_case = false);

/// The text before an occurrence of `separator`. By default before the first one, searching
/// forwards from position `start_position`. A negative one searches backwards instead: -1
/// over the whole text (before the last occurrence), -k over all but the last k bytes.
Text text_before(const Text& text, const Text& separator, int start_position = 0,
                 bool ignore_case = false);

/// The text between the first `left_marker` found from `start_position` and the first
/// `right_marker` after it. "#引号" in either marker stands for a double quote, so a caller
/// can write markers that contain one; the searched text is taken as it is.
Text text_between(const Text& text, const Text& left_marker, const Text& right_marker,
                  int start_position = 0, bool ignore_case = false);
