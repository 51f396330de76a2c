#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app_fixture.h"
#include "console_pipe.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"

namespace {

using namespace std::chrono_literals;

// What the console shows: the echo of the start's ffmpeg command line, and the shell's
// answer to a line "q" that was run as a command, which a stop must never cause.
constexpr const char* start_echo = "aac_adtstoasc file:";
constexpr const char* stop_echo = "q: not found";

class RecordButtonTest : public testing::Test {
  protected:
    void SetUp() override {
        window_ = start_main_window();
        ASSERT_NE(window_, nullptr);
        ASSERT_NE(main_console.load(), nullptr);
        write_control_text(main_window::monitor_box, Text());
        write_control_property(main_window::download_button, ControlProperty::caption,
                               text_literal("开始下载"));
    }

    void click_record_button() {
        QTest::mouseClick(window_->findChild<QPushButton*>(QString::fromUtf8("按钮_菜单4")),
                          Qt::LeftButton);
    }
    static std::string caption() {
        return std::get<Text>(
                   read_control_property(main_window::download_button, ControlProperty::caption))
            .bytes();
    }
    static void set_modes(bool mode1, bool mode2) {
        write_control_property(main_window::mode1_radio, ControlProperty::checked, mode1);
        write_control_property(main_window::mode2_radio, ControlProperty::checked, mode2);
    }
    /// The monitor box's text (code page 936) once it holds `wanted`, or after ten seconds.
    static std::string monitor_once_it_holds(const std::string& wanted) {
        std::string monitor;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (monitor.find(wanted) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            wait_handling_events(100ms);
            monitor = read_control_text(main_window::monitor_box).bytes();
        }
        return monitor;
    }

    QMainWindow* window_ = nullptr;
};

// Only the caption "开始下载", byte for byte, starts; any other caption stops. A stop with
// nothing running gives the console nothing: its "q" would run as a command.
TEST_F(RecordButtonTest, EveryCaptionButTheStartCaptionTakesTheStopBranch) {
    set_modes(true, false);
    const struct {
        const char* caption;
        bool starts;
    } cases[] = {
        {"停止下载", false}, {"", false}, {"开始下载 ", false}, {"开始", false}, {"开始下载", true},
    };
    for (const auto& c : cases) {
        write_control_text(main_window::monitor_box, Text());
        write_control_property(main_window::download_button, ControlProperty::caption,
                               text_literal(c.caption));
        click_record_button();
        EXPECT_EQ(caption(), text_literal(c.starts ? "停止下载" : "开始下载").bytes()) << c.caption;
        // Whatever the click gave the console has reached the box when this line shows.
        wait_handling_events(500ms);
        ASSERT_TRUE(main_console.load()->write_line(Text("echo MARK_$((6*7))")));
        const std::string monitor = monitor_once_it_holds(c.starts ? start_echo : "MARK_42");
        EXPECT_EQ(monitor.find(start_echo) != std::string::npos, c.starts) << c.caption << monitor;
        EXPECT_EQ(monitor.find(stop_echo), std::string::npos) << c.caption << "\n" << monitor;
    }
}

// With neither mode checked a start runs nothing, so the caption comes back to "开始下载"
// at once, and a stop does nothing either.
TEST_F(RecordButtonTest, WithNeitherModeCheckedNothingRunsAndTheCaptionStaysAtStart) {
    set_modes(false, false);
    click_record_button();
    for (int i = 0; i < 50 && caption() != text_literal("开始下载").bytes(); ++i) {
        wait_handling_events(100ms);
    }
    EXPECT_EQ(caption(), text_literal("开始下载").bytes());
    write_control_property(main_window::download_button, ControlProperty::caption,
                           text_literal("停止下载"));
    click_record_button();
    EXPECT_EQ(caption(), text_literal("开始下载").bytes());
    wait_handling_events(1s);  // the workers have long read the radios by now
    set_modes(true, false);
    // Whatever the console was given before this line has reached the box when it shows.
    ASSERT_TRUE(main_console.load()->write_line(Text("echo MARK_$((6*7))")));
    const std::string monitor = monitor_once_it_holds("MARK_42");
    ASSERT_NE(monitor.find("MARK_42"), std::string::npos);
    EXPECT_EQ(monitor.find(stop_echo), std::string::npos) << monitor;
    EXPECT_EQ(monitor.find(start_echo), std::string::npos) << monitor;
}

}  // namespace
