/*
 * Puts a text on the clipboard through Qt, inside run_on_ui_thread.
 */
#include <QClipboard>
#include <QGuiApplication>

#include "gui_runtime.h"
#include "runtime_state.h"

void set_clipboard_text(const Text& text) {
    run_on_ui_thread([&] { QGuiApplication::clipboard()->setText(to_qstring(text)); });
}
