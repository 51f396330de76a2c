#pragma once

#include "text.h"

/// Whether `text` is exactly one JSON text (RFC 8259, strictly: no comments, no trailing
/// commas, no single quotes, blanks only around the value) whose top value is an object.
/// Such a text is a literal to the script engine too: evaluating it runs no code.
bool is_json_object_text(const Text& text);
