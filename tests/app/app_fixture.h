#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QTimer>
#include <QWidget>
#include <functional>

#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"
#include "windows.h"

/// Starts the runtime and loads MainWindow as the program does, once per test process.
/// The window is never closed here: closing it ends the process.
inline QMainWindow* start_main_window() {
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    start_runtime(argc, argv);
    if (window_handle(main_window::number) == 0) {
        construct_globals();
        load_window(main_window_layout(), false);
    }
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() &&
            widget->findChild<QWidget*>(QString::fromUtf8("监控编辑框")) != nullptr) {
            return qobject_cast<QMainWindow*>(widget);
        }
    }
    return nullptr;
}

/// Runs `act` on the modal widget once one is shown, so a test can drive a modal call it
/// is about to make.
inline void when_modal_shown(std::function<void(QWidget*)> act, int tries = 500) {
    QTimer::singleShot(10, [act = std::move(act), tries]() mutable {
        if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr) {
            act(modal);
        } else if (tries > 0) {
            when_modal_shown(std::move(act), tries - 1);
        }
    });
}
