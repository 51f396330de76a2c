#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <array>
#include <memory>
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

/// Widens `box` so that a window manager's title bar shows its whole title: the title in
/// the title-bar font, in bold as most draw it, beside the window icon and the minimise,
/// maximise and close buttons, each as wide as the title bar is high.
void make_room_for_title(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid == nullptr) {
        return;
    }
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int bar_height = box.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &box);
    const int width = QFontMetrics(font).horizontalAdvance(box.windowTitle()) + (4 * bar_height);
    // The box sizes itself to its layout's minimum whenever it is shown or laid out again,
    // so the room is a row of that layout rather than a size of the box.
    grid->addItem(
        std::make_unique<QSpacerItem>(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum).release(),
        grid->rowCount(), 0, 1, grid->columnCount());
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
        make_room_for_title(box);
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
