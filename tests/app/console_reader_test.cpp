#include <gtest/gtest.h>

#include <QPlainTextEdit>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app_fixture.h"
#include "console_pipe.h"
#include "console_reader.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"

namespace {

using namespace std::chrono_literals;

std::size_t count_of(const std::string& haystack, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + needle.size())) {
        ++count;
    }
    return count;
}

// A flood of warnings on a damaged stream must not block ffmpeg on its output. 4.3 MB of
// progress lines through the real console host into the real monitor box: a reader that
// took one pipe buffer (64 KiB) per 500 ms pause would need more than 30 s for them.
TEST(ConsoleReader, AFloodOfOutputReachesTheMonitorBoxWhole) {
    ASSERT_NE(start_main_window(), nullptr);
    ASSERT_NE(main_console.load(), nullptr);
    const std::string line =
        "frame= 1200 fps= 25 q=-1.0 size=    6400kB time=00:00:48.00 bitrate=1024.0kbits/s "
        "speed=1.00x";
    constexpr int line_count = 44000;
    // The marker is worked out by the shell, so the echoed command line does not hold it.
    ASSERT_TRUE(main_console.load()->write_line(Text(
        "yes '" + line + "' | head -n " + std::to_string(line_count) + "; echo END_$((6*7))")));

    std::string monitor;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (monitor.find("END_42") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        wait_handling_events(250ms);
        monitor = read_control_text(main_window::monitor_box).bytes();
    }
    ASSERT_NE(monitor.find("END_42"), std::string::npos) << "the output did not arrive within 10 s";
    EXPECT_EQ(count_of(monitor, line + "\r\n"), static_cast<std::size_t>(line_count));
}

// A character whose bytes a command prints in two writes still shows whole through the
// console host and the reader: here the first two bytes of "中" in UTF-8, a pause past the
// reader's 500 ms, then the third.
TEST(ConsoleReader, ACharacterPrintedInTwoWritesShowsWhole) {
    ASSERT_NE(start_main_window(), nullptr);
    ASSERT_NE(main_console.load(), nullptr);
    ASSERT_TRUE(main_console.load()->write_line(
        Text(R"(printf 'A\344\270'; sleep 1.2; printf '\255B\n'; echo SPLIT_$((6*7)))")));

    std::string monitor;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (monitor.find("SPLIT_42") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        wait_handling_events(250ms);
        monitor = read_control_text(main_window::monitor_box).bytes();
    }
    EXPECT_NE(monitor.find(text_literal("A中B").bytes()), std::string::npos);
}

// The reader itself, fed code page 936 directly: the first byte of "中" (D6 D0), a pause
// past the reader's 500 ms, then the second.
TEST(ConsoleReader, ACodePage936CharacterSplitBetweenTwoPassesShowsWhole) {
    QMainWindow* window = start_main_window();
    ASSERT_NE(window, nullptr);
    // The main console shares the box: once its prompt shows, it prints nothing more.
    const auto started = std::chrono::steady_clock::now();
    while (read_control_text(main_window::monitor_box).bytes().find('>') == std::string::npos &&
           std::chrono::steady_clock::now() - started < 10s) {
        wait_handling_events(50ms);
    }
    write_control_text(main_window::monitor_box, Text());
    ConsolePipe console;
    ASSERT_TRUE(console.start(
        Text(R"(/bin/sh -c "printf 'C\326'; sleep 1.2; printf '\320D\n'; sleep 0.6")")));
    std::atomic<bool> done = false;
    std::thread reader([&] {
        console_reader(console);
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!done && std::chrono::steady_clock::now() < deadline) {
        wait_handling_events(50ms);
    }
    reader.join();
    // What the box shows, not what it gives back in code page 936.
    const QString shown =
        window->findChild<QPlainTextEdit*>(QString::fromUtf8("监控编辑框"))->toPlainText();
    EXPECT_TRUE(shown.contains(QString::fromUtf8("C中D"))) << shown.toStdString();
}

// A read of the pipe can also end between the two bytes of a code page 936 character.
TEST(ConsoleReader, HoldsBackAFirstByteUntilItsSecondArrives) {
    Text held_back;
    EXPECT_EQ(whole_characters(held_back, Text("ab\xD6")), Text("ab"));
    EXPECT_EQ(held_back, Text("\xD6"));
    EXPECT_EQ(whole_characters(held_back, Text("\xD0"
                                               "c")),
              Text("\xD6\xD0"
                   "c"));
    EXPECT_EQ(held_back, Text());
    // A second byte of 128 or more is not taken for the first byte of another character.
    EXPECT_EQ(whole_characters(held_back, Text("\xB0\xA1")), Text("\xB0\xA1"));
    EXPECT_EQ(held_back, Text());
}

}  // namespace
