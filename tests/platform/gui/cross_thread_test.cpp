/*
 * Checks that worker threads started with start_thread can read and write a loaded window's
 * controls at the same time while the main thread, which on_ui_thread reports as the UI thread,
 * keeps processing events. The window has three controls: a single-line edit box that workers
 * overwrite, a multi-line box they append to, and a radio button they toggle. A second test checks
 * that start_thread hands back a nonzero handle only when asked to keep one.
 */
#include <QApplication>
#include <array>
#include <atomic>
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "controls.h"
#include "gui_runtime.h"
#include "runtime_fixture.h"
#include "windows.h"

namespace {

constexpr std::uint32_t window_number = 7101;
constexpr ControlRef edit{window_number, 1};
constexpr ControlRef box{window_number, 2};
constexpr ControlRef radio{window_number, 3};

constexpr std::array controls{
    ControlLayout{
        .name = "编辑框", .type = ControlType::edit_box, .number = 1, .width = 100, .height = 22},
    ControlLayout{.name = "监控",
                  .type = ControlType::edit_box,
                  .number = 2,
                  .y = 30,
                  .width = 300,
                  .height = 100,
                  .multi_line = true},
    ControlLayout{.name = "单选框",
                  .type = ControlType::radio_button,
                  .number = 3,
                  .y = 140,
                  .width = 60,
                  .height = 16},
};
constexpr WindowLayout layout{.number = window_number,
                              .control_number = 9,
                              .width = 320,
                              .height = 200,
                              .controls = controls};

TEST(CrossThreadTest, WorkersReadAndWriteControlsWhileTheUiRuns) {
    start_test_runtime();
    ASSERT_TRUE(load_window(layout, false));
    EXPECT_TRUE(on_ui_thread());

    // 16 workers times 50 rounds gives the 800 lines counted in the box below.
    constexpr int workers = 16;
    constexpr int rounds = 50;
    std::atomic<int> finished = 0;
    std::atomic<int> mismatches = 0;
    std::atomic<bool> worker_on_ui_thread = false;
    for (int w = 0; w < workers; ++w) {
        start_thread([&, w] {
            // Once any worker has found itself on the UI thread, this stays true.
            worker_on_ui_thread = worker_on_ui_thread || on_ui_thread();
            for (int r = 0; r < rounds; ++r) {
                const Text line = text_literal("线程") + to_text(w) + Text(":") + to_text(r);
                append_edit_text(box, line + Text("\r\n"));
                write_control_text(edit, line);
                // Another worker may write in between; what is read must be some worker's
                // whole line.
                const Text seen = read_control_text(edit);
                // A loose check: any read that is too short or lacks the prefix counts as torn,
                // while another worker's whole line passes.
                if (seen.size() < 6 || text_left(seen, 4) != text_literal("线程")) {
                    ++mismatches;
                }
                // Even rounds check the radio button and odd rounds clear it; the read result is
                // discarded and is there only to race with the writes.
                write_control_property(radio, ControlProperty::checked, r % 2 == 0);
                static_cast<void>(read_control_checked(radio));
            }
            ++finished;
        });
    }
    // The main thread waits by pumping events, not by sleeping, and gives up after 30 seconds so a
    // hang fails the assertion below instead of stalling the run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (finished < workers && std::chrono::steady_clock::now() < deadline) {
        process_events();
    }
    ASSERT_EQ(finished, workers);
    EXPECT_EQ(mismatches, 0);
    EXPECT_FALSE(worker_on_ui_thread);

    // Every appended line is there, each line whole.
    const TextList lines = split_text(read_control_text(box), Text("\r\n"));
    // The count catches lines that are split or duplicated, which the search loop below alone
    // would miss.
    EXPECT_EQ(lines.count(), workers * rounds);
    for (int w = 0; w < workers; ++w) {
        for (int r = 0; r < rounds; ++r) {
            const Text line = text_literal("线程") + to_text(w) + Text(":") + to_text(r);
            // The trailing \r\n keeps, for example, 线程1:1 from being found inside 线程1:10.
            EXPECT_NE(find_text(read_control_text(box), line + Text("\r\n")), -1);
        }
    }
    destroy_window(window_number);
}

TEST(CrossThreadTest, ThreadHandleOnlyWhenKept) {
    start_test_runtime();
    std::atomic<int> ran = 0;
    // Without the second argument start_thread returns 0; with true it returns a nonzero handle.
    EXPECT_EQ(start_thread([&] { ++ran; }), 0U);
    EXPECT_NE(start_thread([&] { ++ran; }, true), 0U);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ran < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    EXPECT_EQ(ran, 2);
}

}  // namespace
