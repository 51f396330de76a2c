/*
 * Checks that wait_handling_events always lasts the whole requested time, and that it runs pending
 * events only when called on the UI thread. A timer that the UI thread queues fires during the UI
 * thread's own wait. It stays pending while a worker thread waits, and fires only when the UI
 * thread later calls process_events.
 */
#include <QTimer>
#include <atomic>
#include <chrono>

#include <gtest/gtest.h>

#include "gui_runtime.h"
#include "runtime_fixture.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

TEST(EventWaitTest, UiThreadHandlesEventsWhileWaitingAndStillWaitsTheWholeTime) {
    start_test_runtime();
    bool ran = false;
    // The 10 ms timer falls well inside the 100 ms wait, so `ran` can only become true if the wait
    // itself dispatches events.
    QTimer::singleShot(10, [&] { ran = true; });
    const auto start = steady_clock::now();
    wait_handling_events(milliseconds(100));
    const auto waited = steady_clock::now() - start;
    EXPECT_TRUE(ran);
    EXPECT_GE(waited, milliseconds(100));
    // The upper bound catches a wait that overshoots badly, for example one that blocks until some
    // later event arrives.
    EXPECT_LT(waited, milliseconds(1000));
}

TEST(EventWaitTest, WorkerPausesWithoutHandlingTheUiThreadsEvents) {
    start_test_runtime();
    bool ran = false;
    // The zero-delay timer belongs to the UI thread's queue; the worker's calls must leave it
    // untouched.
    QTimer::singleShot(0, [&] { ran = true; });
    // `done` is atomic so that the worker's write to `waited`, made before `done = true`, is
    // visible once the loop below sees `done`.
    std::atomic<bool> done = false;
    steady_clock::duration waited{};
    start_thread([&] {
        const auto start = steady_clock::now();
        wait_handling_events(milliseconds(50));
        process_events();  // nothing on a thread without windows
        waited = steady_clock::now() - start;
        done = true;
    });
    // The UI thread sleeps instead of processing events, so the timer can only have run through
    // the worker's calls.
    while (!done) {
        std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_FALSE(ran);
    EXPECT_GE(waited, milliseconds(50));
    // Only now, with the UI thread pumping its own queue, may the queued timer run.
    process_events();
    EXPECT_TRUE(ran);
}

}  // namespace
