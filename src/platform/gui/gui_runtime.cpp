#include "gui_runtime.h"

#include <QApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "runtime_state.h"
#include "toolkit_language.h"

void start_runtime(int& argc, char** argv) {
    if (QCoreApplication::instance() != nullptr) {
        return;
    }
    // The application object stays for the whole run: Qt keeps it as its instance, and
    // the process ends through end_runtime without tearing it down under worker threads.
    auto application = std::make_unique<QApplication>(argc, argv);
    application->setQuitOnLastWindowClosed(false);
    QApplication* const kept = application.release();
    // The runtime's state is a child of the application and goes with it.
    static_cast<void>(std::make_unique<RuntimeState>(kept).release());
    use_chinese_toolkit_texts(*kept);
}

void register_exit_routine(void (*routine)()) {
    if (auto* state = RuntimeState::find(); state != nullptr && routine != nullptr) {
        state->add_exit_routine(routine);
    }
}

void end_runtime(int exit_code) {
    if (auto* state = RuntimeState::find(); state != nullptr) {
        for (auto* routine : state->exit_routines()) {
            routine();
        }
    }
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

int run_message_loop() {
    auto* state = RuntimeState::find();
    if (state == nullptr || !on_ui_thread()) {
        return 0;
    }
    QEventLoop loop;
    state->set_message_loop(&loop);
    // exec() also returns when someone asks the whole application to quit; only the last
    // window's end counts.
    while (!state->windows().empty()) {
        loop.exec();
    }
    state->set_message_loop(nullptr);
    return 0;
}

void process_events() {
    if (on_ui_thread()) {
        QCoreApplication::processEvents();
    }
}

void wait_handling_events(std::chrono::nanoseconds duration) {
    if (duration <= std::chrono::nanoseconds::zero()) {
        return;
    }
    if (!on_ui_thread()) {
        std::this_thread::sleep_for(duration);
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + duration;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    for (auto now = std::chrono::steady_clock::now(); now < deadline;
         now = std::chrono::steady_clock::now()) {
        timer.start(std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        loop.exec();
    }
}

bool on_ui_thread() {
    auto* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

ThreadHandle start_thread(std::function<void()> routine, bool keep_handle) {
    try {
        std::thread thread(std::move(routine));
        const ThreadHandle handle =
            keep_handle ? static_cast<ThreadHandle>(thread.native_handle()) : 0;
        thread.detach();
        return handle;
    } catch (const std::system_error&) {
        return 0;
    }
}
