/*
 * Builds a save-file request from optional arguments and fixed defaults, runs the system save
 * dialog through get_save_file_name, and returns the confirmed path. build_filter_list turns the
 * "|"-separated filter text into the zero-separated list the request carries. on_change_path_click
 * uses the dialog to fill the main window's save path box.
 */
#include "save_path_dialog.h"

#include <algorithm>

#include "controls.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "process_directories.h"
#include "save_file_request.h"
#include "window_layouts.h"

namespace {
constexpr int name_buffer_size = 512;
}

Bytes build_filter_list(const Text& filter) {
    const TextList parts = split_text(filter, Text("|"));
    std::string list;
    for (const Text& part : parts) {
        list += part.bytes();
        list += '\0';
    }
    // The second zero byte ends the list, so "A|*.a" becomes "A\0*.a\0\0". An empty filter stays
    // empty rather than becoming a lone zero.
    if (!list.empty()) {
        list += '\0';
    }
    return Bytes(std::move(list));
}

Text save_file_dialog(WindowHandle owner, const std::optional<Text>& initial_folder,
                      const std::optional<Text>& title, const Text& default_name,
                      const std::optional<Text>& filter, int filter_index, bool keep_directory) {
    // Read before the dialog runs. It is the default starting folder and also the directory
    // restored afterwards.
    const Text starting_directory = current_directory();

    SaveFileRequest request;
    request.owner = owner;
    request.initial_folder = initial_folder.value_or(starting_directory);
    request.title = title.value_or(text_literal("保存文件"));
    request.filter_list =
        build_filter_list(filter.value_or(text_literal("TXT文档(*.txt)|*.txt|所有文件(*.*)|*.*")));
    // Index 0 means the first description and pattern pair, so it becomes 1. Any other index
    // passes unchanged.
    request.filter_index = filter_index == 0 ? 1 : filter_index;
    // The name and its terminating zero fill at most the whole buffer.
    std::string name_buffer(name_buffer_size, '\0');
    const auto name_bytes =
        std::min<std::size_t>(default_name.size(), static_cast<std::size_t>(name_buffer_size) - 1);
    std::copy_n(default_name.bytes().begin(), name_bytes, name_buffer.begin());
    request.name_buffer = Bytes(std::move(name_buffer));
    request.default_extension = Text();

    const bool confirmed = get_save_file_name(request);
    if (!keep_directory) {
        set_current_directory(starting_directory);
    }
    return confirmed ? to_text(request.name_buffer) : Text();
}

void on_change_path_click() {
    const Text path = save_file_dialog(window_handle(main_window::number), run_directory(),
                                       text_literal("请选择保存地址"), text_literal("video.mp4"),
                                       text_literal("视频文件（*.mp4）|*.mp4"));
    // The empty text from a cancelled dialog is shorter than 2, so it lands here along with any
    // one-character path.
    if (text_length(path) < 2) {
        message_box(text_literal("更改地址失败"));
        return;
    }
    write_control_text(main_window::save_path_box, path);
}
