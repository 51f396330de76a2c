#include "process_control.h"

#include <unistd.h>

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app_fixture.h"
#include "named_process.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

/// Set in the environment of a copy of this test binary that plays one part in a test.
bool child_role_is(const char* role) {
    const char* value = std::getenv("LR_CHILD_ROLE");
    return value != nullptr && std::string(value) == role;
}

/// Runs this test binary, copied under `name`, for one test that plays `role`.
int run_child(const std::string& name, const char* test, const char* role) {
    NamedProcess child("/proc/self/exe", name, {std::string("--gtest_filter=") + test},
                       {std::string("LR_CHILD_ROLE=") + role, "QT_QPA_PLATFORM=offscreen"});
    return child.reap();
}

std::string unique_name(const char* stem) {
    return std::string(stem) + "_" + std::to_string(::getpid()) + ".dll";
}

TEST(KillProcessTest, FirstMatchOnlyWithoutRegardToCaseByDefault) {
    const std::string name = unique_name("lr_tamsolts");
    NamedProcess first(name);
    NamedProcess second(name);
    ASSERT_LT(first.id(), second.id()) << "process ids wrapped around; run again";

    EXPECT_EQ(find_process_id(Text(name), true), first.id());
    EXPECT_EQ(find_process_id(to_upper(Text(name)), false), first.id());
    EXPECT_EQ(find_process_id(to_upper(Text(name)), true), 0U);

    EXPECT_FALSE(kill_process_by_name(to_upper(Text(name)), true));
    EXPECT_TRUE(first.running());

    EXPECT_TRUE(kill_process_by_name(to_upper(Text(name))));
    EXPECT_EQ(first.reap(), 128 + SIGTERM);
    EXPECT_TRUE(second.running());

    EXPECT_TRUE(kill_process_by_name(Text(name), true));
    EXPECT_EQ(second.reap(), 128 + SIGTERM);

    EXPECT_FALSE(kill_process_by_name(Text(name)));
    EXPECT_EQ(find_process_id(Text(name), false), 0U);
}

TEST(KillProcessTest, WithoutANameTheProgramEndsItselfWithExitCodeZero) {
    EXPECT_EQ(run_child(unique_name("lr_self"), "KillProcessChild.KillsItself", "kill_self"), 0);
}

TEST(KillProcessChild, KillsItself) {
    if (!child_role_is("kill_self")) {
        GTEST_SKIP() << "runs only as the child of another test";
    }
    kill_process_by_name();
    ADD_FAILURE() << "still running";
}

TEST(MainWindowClosingTest, EndsOwnProcessWithZeroAndSparesOthersOfTheSameName) {
    const std::string name = unique_name("lr_recorder");
    // Comes first in the process list: ending "the first of that name" would hit it.
    NamedProcess namesake(name);
    EXPECT_EQ(run_child(name, "MainWindowClosingChild.ClosesTheWindow", "close_main_window"), 0);
    EXPECT_TRUE(namesake.running());
}

TEST(MainWindowClosingChild, ClosesTheWindow) {
    if (!child_role_is("close_main_window")) {
        GTEST_SKIP() << "runs only as the child of another test";
    }
    QMainWindow* window = start_main_window();
    ASSERT_NE(window, nullptr);
    window->close();
    ADD_FAILURE() << "still running";
}

// Minutes and hours by their length in milliseconds, without waiting them out.
TEST(WaitPumpingTest, EachUnitGivesItsLengthInMilliseconds) {
    const struct {
        std::int32_t interval;
        std::int64_t unit;
        double milliseconds;
    } cases[] = {
        {7, 0, 7},
        {3, 1, 3000},
        {2, 2, 120000},
        {2, 3, 7200000},
        {4, 5, 20},                              // any other unit: ms per step
        {3, -1, -3},                             // a negative unit: due at once
        {-5, 2, -300000},                        // due in the past
        {INT32_MAX, 3, 2147483647.0 * 3600000},  // past 32 bits, no overflow
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wait_milliseconds(c.interval, c.unit), c.milliseconds)
            << c.interval << " x unit " << c.unit;
    }
}

TEST(WaitPumpingTest, UnitsOnAWorkerArePlainPauses) {
    const struct {
        std::int32_t interval;
        std::int64_t unit;
        milliseconds least;
        milliseconds most;
    } cases[] = {
        {30, 0, milliseconds(30), milliseconds(500)},    // milliseconds by default
        {4, 5, milliseconds(20), milliseconds(500)},     // any other unit: that many ms a step
        {1, 1, milliseconds(1000), milliseconds(1500)},  // seconds
        {0, 3, milliseconds(0), milliseconds(50)},       // nothing to wait
        {-5, 2, milliseconds(0), milliseconds(50)},      // due in the past
    };
    for (const auto& c : cases) {
        std::atomic<bool> done = false;
        steady_clock::duration waited{};
        bool result = false;
        start_thread([&] {
            const auto start = steady_clock::now();
            result = wait_pumping(c.interval, c.unit);
            waited = steady_clock::now() - start;
            done = true;
        });
        while (!done) {
            std::this_thread::sleep_for(milliseconds(1));
        }
        EXPECT_TRUE(result);
        EXPECT_GE(waited, c.least) << c.interval << " x unit " << c.unit;
        EXPECT_LT(waited, c.most) << c.interval << " x unit " << c.unit;
    }
}

TEST(WaitPumpingTest, OnTheUiThreadQueuedEventsRunDuringTheWait) {
    ASSERT_NE(start_main_window(), nullptr);
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    const auto start = steady_clock::now();
    EXPECT_TRUE(wait_pumping(100));
    EXPECT_TRUE(ran);
    EXPECT_GE(steady_clock::now() - start, milliseconds(100));
}

}  // namespace
