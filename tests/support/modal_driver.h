#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

/// Runs `act` on the modal widget once one is shown (polled on the UI thread), so a test
/// can drive a modal call it is about to make.
inline void when_modal_shown(std::function<void(QWidget*)> act, int tries = 500) {
    QTimer::singleShot(10, [act = std::move(act), tries]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
            act(modal);
        } else if (tries > 0) {
            when_modal_shown(std::move(act), tries - 1);
        }
    });
}
