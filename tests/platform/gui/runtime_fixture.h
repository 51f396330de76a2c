#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "gui_runtime.h"

/// Starts the GUI runtime once for the whole test binary; it stays for the binary's life.
inline void start_test_runtime() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    start_runtime(argc, argv);
}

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
