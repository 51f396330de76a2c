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
#include "recorder_instance.h"
#include "recording_fixture.h"
#include "window_layouts.h"
#include "windows.h"

// Fontconfig, under Qt's font database, keeps caches for the life of the process; the
// leak checker of the sanitizer build is told to leave them alone.
extern "C" const char* __lsan_default_suppressions() {  // NOLINT(bugprone-reserved-identifier)
    return "leak:libfontconfig.so\n";
}

namespace {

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

TEST(RecordingEndToEnd, ClosingTheWindowDuringAMode1RecordingLeavesACompleteFile) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("关闭 测试.mp4");
    RecorderInstance instance(1, stream.url(), save_path);
    instance.click();
    ASSERT_NE(recorder_of(save_path), 0) << "mode 1 did not start recording";
    QTest::qWait(5000);
    ASSERT_TRUE(instance.close());

    // The program is gone; its console host stops ffmpeg gracefully and the file completes.
    const MediaInfo info = wait_for_recording(save_path);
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
