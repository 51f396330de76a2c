#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "codepage.h"
#include "console_pipe.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "hls_stream.h"
#include "named_process.h"
#include "process_arguments.h"
#include "process_spawn.h"
#include "window_layouts.h"
#include "windows.h"

// Fontconfig, under Qt's font database, keeps caches for the life of the process; the
// leak checker of the sanitizer build is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:libfontconfig.so\n";
}

namespace {

/// Starts the runtime and loads MainWindow as the program does, once per test process
/// (closing the window would end the process, so it stays open).
void start_main_window() {
    static int argc = 1;
    static char name[] = "e2e_tests";
    static char* argv[] = {name, nullptr};
    start_runtime(argc, argv);
    if (window_handle(main_window::number) == 0) {
        construct_globals();
        load_window(main_window_layout(), false);
    }
}

void click(const char* object_name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8(object_name))) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << object_name;
}

std::string utf8_text(ControlRef control) {
    return gbk_to_utf8(read_control_text(control));
}

std::string caption_of_download_button() {
    return gbk_to_utf8(std::get<Text>(
        read_control_property(main_window::download_button, ControlProperty::caption)));
}

/// A folder with a blank and Chinese characters in its name, removed afterwards.
class SaveFolder {
  public:
    SaveFolder()
        : path_(std::filesystem::temp_directory_path() / ("lr_e2e_" + std::to_string(getpid())) /
                "录像 目录") {
        std::filesystem::create_directories(path_);
    }
    ~SaveFolder() { std::filesystem::remove_all(path_.parent_path()); }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

/// The command lines (arguments joined by blanks) of the running processes, zombies left out.
std::vector<std::string> running_command_lines() {
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || stat.substr(close + 2, 1) == "Z") {
            continue;
        }
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::replace(line.begin(), line.end(), '\0', ' ');
        lines.push_back(line);
    }
    return lines;
}

/// The running processes whose command line holds `text`, waiting up to `seconds` (handling
/// events) for the last of them to end; empty when none is left.
std::vector<std::string> processes_left_holding(const std::string& text, int seconds = 20) {
    std::vector<std::string> holding;
    for (int i = 0; i <= seconds * 4; ++i) {
        holding.clear();
        for (const std::string& line : running_command_lines()) {
            if (line.find(text) != std::string::npos) {
                holding.push_back(line);
            }
        }
        if (holding.empty()) {
            break;
        }
        QTest::qWait(250);
    }
    return holding;
}

std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

/// Polls (handling events) until the file is a playable recording of at least 3 s.
MediaInfo wait_for_recording(const std::string& path, int seconds = 20) {
    MediaInfo info;
    for (int i = 0; i < seconds * 4; ++i) {
        info = probe_media(path);
        if (info.readable && info.duration >= 3) {
            break;
        }
        QTest::qWait(250);
    }
    return info;
}

void set_up_recording(const LiveHlsStream& stream, const std::string& save_path, bool mode1) {
    start_main_window();
    write_control_text(main_window::stream_address_label, utf8_to_gbk(stream.url()));
    write_control_text(main_window::save_path_box, utf8_to_gbk(save_path));
    write_control_property(main_window::mode1_radio, ControlProperty::checked, mode1);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, !mode1);
}

TEST(RecordingEndToEnd, Mode1RecordsThroughTheConsoleAndStopsWithQ) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("直播 测试.mp4");
    set_up_recording(stream, save_path, true);

    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "停止下载");
    QTest::qWait(5000);
    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "开始下载");

    const MediaInfo info = wait_for_recording(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_TRUE(info.has_audio);
    EXPECT_GE(info.duration, 3.0);
    QTest::qWait(1000);  // the reader passes every 500 ms
    const std::string monitor = utf8_text(main_window::monitor_box);
    EXPECT_NE(monitor.find("ffmpeg version"), std::string::npos) << monitor;
    EXPECT_NE(monitor.find("Output #0, mp4"), std::string::npos) << monitor;
}

TEST(RecordingEndToEnd, Mode2RecordsThroughTheBatchFileAndStopsTheTool) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("直播 测试.mp4");
    ASSERT_EQ(unsetenv("DISPLAY"), 0);  // the batch runs detached
    set_up_recording(stream, save_path, false);

    click("按钮_菜单4");
    QTest::qWait(5000);
    click("按钮_菜单4");

    // The stop ends the tool and its ffmpeg (the only processes that name the folder), and
    // the file, readable all along as it is fragmented, no longer grows.
    const std::vector<std::string> left = processes_left_holding(folder.path());
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    const std::uintmax_t size = size_of(save_path);
    QTest::qWait(2500);  // more than two of the stream's 1 s fragments
    EXPECT_EQ(size_of(save_path), size);
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_TRUE(info.has_audio);
    EXPECT_GE(info.duration, 3.0);
    std::ifstream batch(LR_RUN_DIR "/1.bat", std::ios::binary);
    const std::string content{std::istreambuf_iterator<char>(batch),
                              std::istreambuf_iterator<char>()};
    EXPECT_NE(content.find("--saveName"), std::string::npos);
    EXPECT_NE(content.back(), '\n');
}

// The stop works in the mode checked when it runs: a recording started in mode 1 and
// stopped with mode 2 checked goes on (ffmpeg gets no "q"), and the process named
// tamsolts.dll is terminated instead.
TEST(RecordingEndToEnd, AStopWorksInTheModeCheckedWhenItRuns) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("切换 测试.mp4");
    set_up_recording(stream, save_path, true);
    NamedProcess tool("tamsolts.dll");  // a sleeping namesake, the only one in this run

    click("按钮_菜单4");
    for (int i = 0; i < 80 && size_of(save_path) == 0; ++i) {
        QTest::qWait(250);
    }
    ASSERT_GT(size_of(save_path), 0U) << "mode 1 did not start recording";
    write_control_property(main_window::mode1_radio, ControlProperty::checked, false);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, true);
    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "开始下载");

    for (int i = 0; i < 40 && tool.running(); ++i) {
        QTest::qWait(250);
    }
    ASSERT_FALSE(tool.running()) << "tamsolts.dll was not terminated";
    EXPECT_EQ(tool.reap(), 128 + SIGTERM);
    // A "q" would have ended ffmpeg well within this time.
    QTest::qWait(3000);
    EXPECT_FALSE(processes_left_holding(save_path, 0).empty()) << "the recording did not go on";

    // Stopped as mode 1 stops it, the recording is complete.
    ASSERT_TRUE(main_console->write_line(Text("q")));
    const MediaInfo info = wait_for_recording(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_GE(info.duration, 3.0);
}

TEST(RecordingEndToEnd, ClosingTheWindowDuringAMode1RecordingLeavesACompleteFile) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("关闭 测试.mp4");
    const std::string driver = LR_RUN_DIR "/recorder_driver";
    const std::string url = stream.url();
    const int pid = spawn_process({driver, url, save_path}, {}, inherit_stream, inherit_stream,
                                  inherit_stream, SpawnDetach::none);
    ASSERT_NE(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // The program is gone; its console host stops ffmpeg gracefully and the file completes.
    MediaInfo info;
    for (int i = 0; i < 80 && !(info.readable && info.duration >= 3); ++i) {
        info = probe_media(save_path);
        usleep(250000);
    }
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_TRUE(info.has_audio);
    EXPECT_GE(info.duration, 3.0);
}

TEST(PreviewEndToEnd, StartsMpvWithTheTemplatesArgumentsAndItPlays) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    start_main_window();
    // Quotes and an ampersand in the address stay inside its one argument.
    const std::string url = stream.url() + "?a=1&b=\"2\"";
    write_control_text(main_window::stream_address_label, utf8_to_gbk(url));
    click("按钮_菜单2");

    int pid = 0;
    std::vector<std::string> arguments;
    for (int i = 0; i < 100 && arguments.empty(); ++i) {
        QTest::qWait(50);
        arguments = arguments_of_process_with(url, pid);
    }
    ASSERT_FALSE(arguments.empty()) << "mpv did not start";
    EXPECT_EQ(std::filesystem::path(arguments.front()).filename(), "mpv");
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    const std::vector<std::string> expected = {"--title=直播预览", "--window-scale=0.6", "--", url};
    EXPECT_EQ(rest, expected);

    // mpv accepted its command line and is playing the stream, not gone with an error.
    QTest::qWait(2000);
    EXPECT_EQ(kill(pid, 0), 0) << "mpv ended early";
    EXPECT_EQ(kill(pid, SIGTERM), 0);
    for (int i = 0; i < 100 && kill(pid, 0) == 0; ++i) {
        QTest::qWait(50);
    }
    EXPECT_NE(kill(pid, 0), 0) << "mpv did not end";
}

}  // namespace
