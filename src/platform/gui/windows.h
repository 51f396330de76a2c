#pragma once

#include <cstdint>

#include "window_layout.h"

/// The host's handle of a window; 0 for none.
using WindowHandle = std::uint64_t;

/// Builds the window of `layout` without parent, centred on the screen, shows it and runs
/// its created event. Not modal: returns true once it is shown. Modal: the other windows
/// take no input and the call returns only when the window has been destroyed. False when
/// a window of that number is loaded already.
bool load_window(const WindowLayout& layout, bool modal);
/// Runs the window's will-be-destroyed event and destroys it; ends a modal load_window.
/// Closing a window from its title bar does the same. False when it is not loaded.
bool destroy_window(std::uint32_t window_number);
/// The host handle of a loaded window; 0 when it is not loaded.
WindowHandle window_handle(std::uint32_t window_number);
