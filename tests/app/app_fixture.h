#pragma once

#include <QApplication>
#include <QMainWindow>
#include <QWidget>

#include "globals.h"
#include "gui_runtime.h"
#include "modal_driver.h"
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
