#pragma once

#include <cstdint>
#include <span>
#include <string_view>

// A window described as data; the runtime builds its widgets from it. Texts are UTF-8
// literals of the sources; they cross to the window as code page 936 texts would.

/// A handler of the created, will-be-destroyed, clicked and selected events.
using EventHandler = void (*)();
/// A handler of the right mouse button released: x and y in the control, modifier keys
/// (1 Ctrl, 2 Shift, 4 Alt).
using MouseHandler = void (*)(std::int32_t x, std::int32_t y, std::int32_t keys);

enum class ControlType {
    picture_box,  ///< a plain panel that can hold controls
    shape_box,    ///< a framed panel that can hold controls
    button,
    edit_box,
    transparent_label,  ///< a label without background
    radio_button,
};

struct ControlLayout {
    std::string_view name{};  ///< the layout name, kept as the widget's object name
    ControlType type = ControlType::button;
    std::uint32_t number = 0;
    std::uint32_t container = 0;  ///< number of the panel that holds it; 0: the window
    int x = 0;                    ///< place in the client area of the window or the panel
    int y = 0;
    int width = 0;
    int height = 0;
    std::string_view text{};
    bool checked = false;
    int radio_group = 0;  ///< radio buttons of one nonzero group exclude each other
    bool multi_line = false;
    bool scroll_bars = true;
    bool white_on_black = false;
    EventHandler on_click = nullptr;
    MouseHandler on_right_release = nullptr;
    /// A button whose clicks toggle something: the second click of a double click is taken
    /// as part of the first, never as a click of its own.
    bool double_click_is_one_click = false;
};

struct MenuItemLayout {
    std::string_view text{};
    std::uint32_t number = 0;
    EventHandler on_select = nullptr;
};

struct MenuLayout {
    std::string_view text{};
    std::uint32_t number = 0;
    std::span<const MenuItemLayout> items{};
};

enum class WindowFrame {
    fixed,  ///< title bar, system menu, close and minimise buttons, no maximise, fixed size
    none,   ///< no border and no title bar
};

struct WindowLayout {
    std::uint32_t number = 0;          ///< the window number
    std::uint32_t control_number = 0;  ///< the window's own control number
    int width = 0;                     ///< outer size, frame and menu bar included
    int height = 0;
    WindowFrame frame = WindowFrame::fixed;
    std::span<const ControlLayout> controls{};
    std::span<const MenuLayout> menus{};
    EventHandler on_created = nullptr;
    EventHandler on_destroying = nullptr;
};
