#pragma once

#include <optional>

#include "text.h"
#include "windows.h"

/// What the system's save-file dialog is asked, in the form the classic dialog takes.
struct SaveFileRequest {
    WindowHandle owner = 0;
    /// Zero-terminated description and pattern, alternately, the last one followed by a
    /// second zero byte; empty: no filter.
    Bytes filter_list;
    int filter_index = 1;  ///< 1-based pair selected at the start
    /// The name standing in the dialog, zero-filled; its size is the longest path that the
    /// dialog may return, terminating zero included. Holds the chosen path afterwards.
    Bytes name_buffer;
    Text initial_folder;  ///< empty: the dialog's own choice
    Text title;           ///< empty: the dialog's own title
    /// Present: appended to a name typed without extension; present but empty: the
    /// selected filter's extension is appended instead.
    std::optional<Text> default_extension;
};

/// Shows the save-file dialog modally. On confirmation writes the full path into
/// `request.name_buffer`, makes the chosen file's folder the current directory, as the
/// system dialog does, and returns true. False when cancelled, or when the path does not
/// fit the buffer.
bool get_save_file_name(SaveFileRequest& request);
