#include "window_widgets.h"

#include <QCloseEvent>
#include <QMouseEvent>

#include "windows.h"

void LayoutWindow::closeEvent(QCloseEvent* event) {
    // The widget itself goes later, through destroy_window's deferred delete.
    event->ignore();
    destroy_window(number_);
}

TransparentLabel::TransparentLabel(QWidget* parent, MouseHandler on_right_release)
    : QLabel(parent), on_right_release_(on_right_release) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // Texts from outside (a stream address) are shown as they are, never as markup.
    setTextFormat(Qt::PlainText);
}

void TransparentLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && on_right_release_ != nullptr) {
        const auto modifiers = event->modifiers();
        const std::int32_t keys = (modifiers.testFlag(Qt::ControlModifier) ? 1 : 0) |
                                  (modifiers.testFlag(Qt::ShiftModifier) ? 2 : 0) |
                                  (modifiers.testFlag(Qt::AltModifier) ? 4 : 0);
        const QPoint place = event->position().toPoint();
        on_right_release_(place.x(), place.y(), keys);
        return;
    }
    QLabel::mouseReleaseEvent(event);
}
