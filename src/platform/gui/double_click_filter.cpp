/*
 * Hides left-button double clicks from the filtered widget: the double-click event, and any left
 * press within the double-click interval of the last swallowed event, is consumed, and each
 * consumed event moves the remembered time forward.
 */
#include "double_click_filter.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>

bool DoubleClickFilter::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonPress) {
        return QObject::eventFilter(watched, event);
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    // Only the left button clicks: a right double click is no click of the button at all.
    if (mouse->button() != Qt::LeftButton) {
        return QObject::eventFilter(watched, event);
    }
    const quint64 time = mouse->timestamp();
    const auto interval =
        static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    // With a 400 ms interval and a swallowed event at 1000 ms, a press at 1300 is consumed and
    // becomes the new mark, while a press at 1400 would pass instead.
    const bool follows_double_click = type == QEvent::MouseButtonPress &&
                                      last_taken_press_.has_value() && time >= *last_taken_press_ &&
                                      time - *last_taken_press_ < interval;
    if (type == QEvent::MouseButtonDblClick || follows_double_click) {
        last_taken_press_ = time;
        return true;
    }
    return QObject::eventFilter(watched, event);
}
