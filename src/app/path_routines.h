#pragma once

#include "text.h"

// Paths of this host, where "/" separates directories; "\" plays the part that "/" plays in
// the Windows path routines these follow.

/// True when `file_path` names an existing directory.
bool is_directory(const Text& file_path);
/// The path itself when it names an existing directory; otherwise the path up to and
/// including its last "/", or the empty text when it has none.
Text directory_of(const Text& file_path);
/// The last component of the path (after the last "/", "\" or ":" that is followed by
/// more), without its extension; the empty text when the path ends with "/".
Text file_name_of(const Text& file_path);
/// The extension of the last component: from its last "." on, the dot included, unless a
/// blank or "/" follows that dot; the empty text when there is none.
Text extension_of(const Text& file_path);
