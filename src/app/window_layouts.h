/*
 * Declares the layouts of the main and prompt windows and the ControlRef constants that name their
 * controls. Each ControlRef pairs its window's number with the control's own number. Handlers such
 * as on_change_path_click reach a control only through these constants.
 */
#pragma once

#include <cstdint>

#include "controls.h"
#include "window_layout.h"

const WindowLayout& main_window_layout();
const WindowLayout& prompt_window_layout();

namespace main_window {
// Every ControlRef in this namespace starts with this window number, and self refers to the window
// itself.
inline constexpr std::uint32_t number = 1375797382;
inline constexpr ControlRef self{number, 100729362};
inline constexpr ControlRef page_address_box{number, 369176776};      // 编辑框_地址栏
inline constexpr ControlRef fetch_button{number, 369176768};          // 按钮_菜单5
inline constexpr ControlRef stream_address_label{number, 369176766};  // 透明标签6
inline constexpr ControlRef preview_button{number, 369176773};        // 按钮_菜单2
inline constexpr ControlRef mode1_radio{number, 369176765};           // 单选框1
inline constexpr ControlRef mode2_radio{number, 369176764};           // 单选框2
inline constexpr ControlRef save_path_box{number, 369176772};         // 编辑框_地址栏2
inline constexpr ControlRef change_path_button{number, 369176767};    // 按钮_菜单6
inline constexpr ControlRef download_button{number, 369176770};       // 按钮_菜单4
inline constexpr ControlRef monitor_box{number, 369176763};           // 监控编辑框
}  // namespace main_window

namespace prompt_window {
inline constexpr std::uint32_t number = 1375822823;
inline constexpr ControlRef self{number, 100759683};
inline constexpr ControlRef message_label{number, 369195141};  // 透明标签1
inline constexpr ControlRef ok_button{number, 369195142};      // 按钮1
}  // namespace prompt_window
