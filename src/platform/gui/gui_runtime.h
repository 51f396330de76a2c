#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "text.h"

/// Starts the GUI runtime on the calling thread, which becomes the UI thread. `argc` and
/// `argv` must outlive the runtime. A second call does nothing.
void start_runtime(int& argc, char** argv);
/// Adds a routine that end_runtime runs; routines run in the order they were registered.
void register_exit_routine(void (*routine)());
/// Runs the end routines and ends the process with `exit_code`. Worker threads are never
/// joined, so the process ends without tearing down the runtime under them.
[[noreturn]] void end_runtime(int exit_code);

/// Handles the UI thread's events until no window of the program is loaded; returns 0.
/// Returns at once when no window is loaded.
int run_message_loop();
/// Handles the events waiting for the calling thread; does nothing on a thread without
/// windows (any thread but the UI thread).
void process_events();
/// Waits `duration`. On the UI thread, events are handled while waiting; elsewhere it is a
/// plain pause. Returns when the time is over, whatever the handled events do.
void wait_handling_events(std::chrono::nanoseconds duration);
/// True on the thread that started the runtime.
bool on_ui_thread();

using ThreadHandle = std::uint64_t;
/// Runs `routine` on a new, detached thread. Returns the thread's id when `keep_handle`,
/// else 0; also 0 when no thread could be started.
ThreadHandle start_thread(std::function<void()> routine, bool keep_handle = false);

/// Buttons (low four bits of `flags`) and icon (next four bits), as the classic message box
/// codes them: 0 OK, 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
/// 5 Retry/Cancel; icon 16 stop, 32 question, 48 exclamation, 64 information.
/// Shows a task-modal box without owner and returns the pressed button's code (1 OK,
/// 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No). An empty title gives "信息：".
int message_box(const Text& message, int flags = 0, const Text& title = {});
/// Replaces the clipboard's content with `text`.
void set_clipboard_text(const Text& text);
