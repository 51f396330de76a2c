#include <QMessageBox>
#include <QPushButton>
#include <array>
#include <utility>
#include <vector>

#include "gui_runtime.h"
#include "runtime_state.h"

namespace {

enum ButtonCode { ok = 1, cancel = 2, abort = 3, retry = 4, ignore = 5, yes = 6, no = 7 };

std::vector<std::pair<QMessageBox::StandardButton, ButtonCode>> buttons_of(int flags) {
    switch (flags & 0xF) {
        case 1:
            return {{QMessageBox::Ok, ok}, {QMessageBox::Cancel, cancel}};
        case 2:
            return {{QMessageBox::Abort, abort},
                    {QMessageBox::Retry, retry},
                    {QMessageBox::Ignore, ignore}};
        case 3:
            return {{QMessageBox::Yes, yes}, {QMessageBox::No, no}, {QMessageBox::Cancel, cancel}};
        case 4:
            return {{QMessageBox::Yes, yes}, {QMessageBox::No, no}};
        case 5:
            return {{QMessageBox::Retry, retry}, {QMessageBox::Cancel, cancel}};
        default:
            return {{QMessageBox::Ok, ok}};
    }
}

QMessageBox::Icon icon_of(int flags) {
    switch (flags & 0xF0) {
        case 0x10:
            return QMessageBox::Critical;
        case 0x20:
            return QMessageBox::Question;
        case 0x30:
            return QMessageBox::Warning;
        case 0x40:
            return QMessageBox::Information;
        default:
            return QMessageBox::NoIcon;
    }
}

}  // namespace

int message_box(const Text& message, int flags, const Text& title) {
    int pressed = 0;
    run_on_ui_thread([&] {
        QMessageBox box;
        box.setWindowTitle(title.empty() ? layout_qstring("信息：") : to_qstring(title));
        box.setTextFormat(Qt::PlainText);
        box.setText(to_qstring(message));
        box.setIcon(icon_of(flags));
        box.setWindowModality(Qt::ApplicationModal);
        const auto buttons = buttons_of(flags);
        for (const auto& [button, code] : buttons) {
            box.addButton(button);
        }
        box.setDefaultButton(buttons.front().first);
        const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
        // Closing the box without a button counts as its escape button, as the classic
        // box does: Cancel when there is one, else the only button.
        pressed = buttons.size() == 1 ? ok : cancel;
        for (const auto& [button, code] : buttons) {
            if (button == answer) {
                pressed = code;
            }
        }
    });
    return pressed;
}
