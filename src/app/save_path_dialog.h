#pragma once

#include <optional>

#include "text.h"
#include "windows.h"

/// Asks the user for a file to save to, in the system's save dialog owned by `owner`.
/// Left out: `initial_folder` is the current directory, `title` "保存文件", `filter`
/// "TXT文档(*.txt)|*.txt|所有文件(*.*)|*.*" (descriptions and patterns alternately,
/// separated by "|"); a `filter_index` of 0 selects the first pair. `default_name` longer
/// than 511 bytes is cut to 511. Unless `keep_directory`, the current directory is the same
/// afterwards as before. Returns the confirmed full path, or the empty text.
Text save_file_dialog(WindowHandle owner, const std::optional<Text>& initial_folder = {},
                      const std::optional<Text>& title = {}, const Text& default_name = {},
                      const std::optional<Text>& filter = {}, int filter_index = 0,
                      bool keep_directory = false);

/// The filter list of the dialog: each "|"-separated part of `filter` followed by a zero
/// byte, the last by two; empty for an empty `filter`.
Bytes build_filter_list(const Text& filter);
