#include "controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "runtime_state.h"

namespace {

// A multi-line box holds lines ending in LF; its readers get CR LF, as the classic edit
// control gives them. A lone CR (ffmpeg ends each progress update with one) also ends a
// line: joined into one ever-longer line, the updates would make every append slower.
QString to_box_text(const Text& text) {
    return to_qstring(text)
        .replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// Set on a box whose last append ended in CR: an LF that opens the next append completes
// that CR LF rather than starting another line.
constexpr char ended_in_cr[] = "lr_ended_in_cr";

Text from_box_text(const QString& text) {
    QString lines = text;
    return from_qstring(lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n")));
}

/// The widget's text as it shows it.
QString shown_text(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text();
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        return edit->text();
    }
    if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        return box->toPlainText();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text();
    }
    if (widget->isWindow()) {
        return widget->windowTitle();
    }
    return {};
}

Text read_text(QWidget* widget) {
    if (qobject_cast<QPlainTextEdit*>(widget) != nullptr) {
        return from_box_text(shown_text(widget));
    }
    return from_qstring(shown_text(widget));
}

void write_text(QWidget* widget, const Text& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(to_qstring(text));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(to_qstring(text));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setProperty(ended_in_cr, text.bytes().ends_with('\r'));
        box->setPlainText(to_box_text(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(to_qstring(text));
    } else if (widget->isWindow()) {
        widget->setWindowTitle(to_qstring(text));
    }
}

void write_checked(QWidget* widget, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(widget);
    if (button == nullptr || !button->isCheckable()) {
        return;
    }
    // Setting the state changes this button only, as the classic check message does; the
    // group still lets a click on one radio clear the others.
    QButtonGroup* group = button->group();
    if (group != nullptr) {
        group->setExclusive(false);
    }
    button->setChecked(checked);
    if (group != nullptr) {
        group->setExclusive(true);
    }
}

/// The loaded control's widget; null when its window is not loaded. UI thread only.
QWidget* find_widget(ControlRef control) {
    auto* state = RuntimeState::find();
    return state == nullptr ? nullptr : state->widget(control.window, control.control);
}

}  // namespace

PropertyValue read_control_property(ControlRef control, ControlProperty property) {
    PropertyValue value =
        property == ControlProperty::checked ? PropertyValue(false) : PropertyValue(Text());
    run_on_ui_thread([&] {
        QWidget* widget = find_widget(control);
        if (widget == nullptr) {
            return;
        }
        if (property == ControlProperty::checked) {
            auto* button = qobject_cast<QAbstractButton*>(widget);
            value = button != nullptr && button->isChecked();
        } else {
            value = read_text(widget);
        }
    });
    return value;
}

void write_control_property(ControlRef control, ControlProperty property,
                            const PropertyValue& value) {
    run_on_ui_thread([&] {
        QWidget* widget = find_widget(control);
        if (widget == nullptr) {
            return;
        }
        if (property == ControlProperty::checked) {
            if (const bool* checked = std::get_if<bool>(&value)) {
                write_checked(widget, *checked);
            }
        } else if (const Text* text = std::get_if<Text>(&value)) {
            write_text(widget, *text);
        }
    });
}

void append_edit_text(ControlRef control, const Text& text) {
    run_on_ui_thread([&] {
        QWidget* widget = find_widget(control);
        if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
            const bool completes_cr_lf =
                box->property(ended_in_cr).toBool() && text.bytes().starts_with('\n');
            box->setProperty(ended_in_cr, text.bytes().ends_with('\r'));
            box->moveCursor(QTextCursor::End);
            box->insertPlainText(
                to_box_text(completes_cr_lf ? text_mid(text, 2, text_length(text)) : text));
            box->ensureCursorVisible();
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            edit->end(false);
            edit->insert(to_qstring(text));
        }
    });
}

std::optional<Text> read_control_text_exact(ControlRef control) {
    std::optional<Text> text = Text();
    run_on_ui_thread([&] {
        QWidget* widget = find_widget(control);
        if (widget == nullptr) {
            return;
        }
        if (has_exact_form(shown_text(widget))) {
            text = read_text(widget);
        } else {
            text.reset();
        }
    });
    return text;
}

Text read_control_text(ControlRef control) {
    return std::get<Text>(read_control_property(control, ControlProperty::text));
}

bool read_control_checked(ControlRef control) {
    return std::get<bool>(read_control_property(control, ControlProperty::checked));
}

void write_control_text(ControlRef control, const Text& text) {
    write_control_property(control, ControlProperty::text, text);
}
