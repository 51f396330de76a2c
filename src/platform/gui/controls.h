#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include "text.h"

/// One control of a loaded window: the window's number and the control's number, both from
/// the window's layout. A window's own control number addresses the window itself.
struct ControlRef {
    std::uint32_t window;
    std::uint32_t control;
    friend bool operator==(const ControlRef&, const ControlRef&) = default;
};

enum class ControlProperty { text, caption, checked };
using PropertyValue = std::variant<Text, bool>;

// Callable from any thread: off the UI thread the call is carried to the UI thread and
// waits there for its result, so a worker never touches a widget. A control that is not
// loaded reads as the empty text or false, and writing to it does nothing.

/// text and caption give a Text (a multi-line box's lines end in CR LF); checked a bool.
PropertyValue read_control_property(ControlRef control, ControlProperty property);
/// A Text for text and caption, a bool for checked; a value of the other kind is ignored.
/// Writing a radio button's checked state changes that button only.
void write_control_property(ControlRef control, ControlProperty property,
                            const PropertyValue& value);
/// Appends `text` to the end of an edit box and scrolls the box to it.
void append_edit_text(ControlRef control, const Text& text);

Text read_control_text(ControlRef control);
/// The control's text, or nothing when a letter of it has no code page 936 form (where
/// read_control_text would give "?" or another letter, naming something else).
std::optional<Text> read_control_text_exact(ControlRef control);
bool read_control_checked(ControlRef control);
void write_control_text(ControlRef control, const Text& text);
