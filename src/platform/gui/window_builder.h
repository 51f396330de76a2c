#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "runtime_state.h"
#include "window_layout.h"
#include "window_widgets.h"

/// Builds the widgets of `layout`, hidden and without parent, and records each control in
/// `controls` by its number. Handlers are connected; none has run yet.
std::unique_ptr<LayoutWindow> build_window(const WindowLayout& layout,
                                           std::map<std::uint32_t, LoadedControl>& controls);
