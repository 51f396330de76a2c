#pragma once

#include <cstdint>

// Every handler that the window layouts bind; each runs on the UI thread.

/// MainWindow created: starts the hidden console and its reader.
void on_main_window_created();
/// MainWindow will be destroyed: ends the program's own process.
void on_main_window_closing();
/// Menu item "声明" selected: shows the usage notice.
void on_statement_menu();
/// Right mouse button released over the stream address label: copies the address.
void on_address_label_right_click(std::int32_t x, std::int32_t y, std::int32_t keys);
/// "开始下载" / "停止下载" clicked.
void on_download_click();
/// "开始获取" clicked: fetches the stream address on a worker thread of its own.
void on_fetch_click();
/// "点击预览" clicked.
void on_preview_click();
/// "更改路径" clicked: asks for the save path.
void on_change_path_click();
/// PromptWindow created: shows prompt_message.
void on_prompt_created();
/// "确定" clicked: closes PromptWindow.
void on_prompt_ok();
