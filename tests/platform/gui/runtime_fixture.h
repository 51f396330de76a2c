#pragma once

#include <QApplication>
#include <QWidget>

#include "gui_runtime.h"
#include "modal_driver.h"

/// Starts the GUI runtime once for the whole test binary; it stays for the binary's life.
inline void start_test_runtime() {
    static int argc = 1;
    static char name[] = "gui_tests";
    static char* argv[] = {name, nullptr};
    start_runtime(argc, argv);
}
