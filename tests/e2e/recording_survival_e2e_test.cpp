// What a user's machine does to a recording: ffmpeg killed, a stream that dies, the window
// closed on a dead stream, a program folder the user cannot write, a double click on the
// record/stop button. Each time the recording already made is kept and nothing is left
// running behind the window's back.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "codepage.h"
#include "controls.h"
#include "hls_stream.h"
#include "modal_driver.h"
#include "process_arguments.h"
#include "process_spawn.h"
#include "recorder_instance.h"
#include "recording.h"
#include "recording_fixture.h"
#include "window_layouts.h"

namespace {

using Clock = std::chrono::steady_clock;

QPushButton* record_button() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8("按钮_菜单4"))) {
            return button;
        }
    }
    return nullptr;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each fragment reaches the file as it completes (the stream's are 1 s long), so a
// SIGKILL, which gives ffmpeg no chance to write what it holds, loses at most the fragment
// being written, and the file plays.
TEST(RecordingSurvival, AMode1RecordingWhoseFfmpegIsKilledStillPlays) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("被杀 测试.mp4");
    set_up_recording(stream, save_path, true);

    click("按钮_菜单4");
    const int ffmpeg = recorder_of(save_path);
    ASSERT_NE(ffmpeg, 0) << "mode 1 did not start recording";
    record_for(save_path, 2);
    // The longest the file goes without growing, over 8 s of recording.
    std::uintmax_t size = size_of(save_path);
    Clock::time_point grew = Clock::now();
    Clock::duration longest_wait{};
    for (const Clock::time_point end = grew + std::chrono::seconds(8); Clock::now() < end;) {
        QTest::qWait(100);
        if (size_of(save_path) != size) {
            size = size_of(save_path);
            longest_wait = std::max(longest_wait, Clock::now() - grew);
            grew = Clock::now();
        }
    }
    longest_wait = std::max(longest_wait, Clock::now() - grew);
    ASSERT_EQ(kill(ffmpeg, SIGKILL), 0);
    EXPECT_TRUE(processes_left_holding("file:" + save_path, 5).empty());
    std::cout << "the file went at most "
              << std::chrono::duration_cast<std::chrono::milliseconds>(longest_wait).count()
              << " ms without growing\n";
    EXPECT_LT(longest_wait, std::chrono::milliseconds(2500))
        << "what ffmpeg held back would be lost to a kill";

    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_TRUE(info.has_audio);
    EXPECT_GE(info.duration, 8.0);
}

// ffmpeg's HLS reader refuses nothing here: an address that only mentions a playlist in its
// query is read as what it is, a plain MP4, and recorded to its end.
TEST(RecordingSurvival, Mode1RecordsAnAddressThatIsNoPlaylist) {
    LiveHlsStream stream;
    const std::string clip = (stream.directory() / "clip.mp4").string();
    const int maker =
        spawn_process({"ffmpeg",
                       "-hide_banner",
                       "-loglevel",
                       "error",
                       "-nostdin",
                       "-f",
                       "lavfi",
                       "-i",
                       "testsrc=size=160x120:rate=25:duration=4",
                       "-f",
                       "lavfi",
                       "-i",
                       "sine=duration=4",
                       "-c:v",
                       "libx264",
                       "-preset",
                       "ultrafast",
                       "-c:a",
                       "aac",
                       "-y",
                       clip},
                      {}, inherit_stream, inherit_stream, inherit_stream, SpawnDetach::none);
    ASSERT_NE(maker, 0);
    int status = 0;
    ASSERT_EQ(waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    SaveFolder folder;
    const std::string save_path = folder.file("片段.mp4");
    set_up_recording(stream, save_path, true);
    write_control_text(main_window::stream_address_label,
                       utf8_to_gbk(stream.url_of("clip.mp4") + "?from=live.m3u8"));

    click("按钮_菜单4");
    // The input ends, and so does ffmpeg, by itself.
    const MediaInfo info = wait_for_recording(save_path);
    EXPECT_TRUE(info.readable) << gbk_to_utf8(read_control_text(main_window::monitor_box));
    EXPECT_GE(info.duration, 3.0);
    EXPECT_TRUE(processes_left_holding(save_path, 20).empty());
    click("按钮_菜单4");
}

// A stream that stops answering holds ffmpeg in a read, where it cannot see its quit key;
// the read time-out (15 s) ends that read, and with it the recording.
TEST(RecordingSurvival, AStopOnAFrozenStreamEndsTheRecordingWithinTheReadTimeOut) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("冻结 停止.mp4");
    ASSERT_NO_FATAL_FAILURE(record_in_mode1(stream, save_path, 4));
    stream.freeze_server();
    const Clock::time_point stopped = Clock::now();
    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "开始下载");

    const std::vector<std::string> left = processes_left_holding(save_path, 25);
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    std::cout
        << "ffmpeg ended "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - stopped).count()
        << " ms after the stop\n";
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_GE(info.duration, 3.0);
}

// A playlist that stops growing ends the recording by itself, after 20 reloads that bring
// nothing new, and the file plays.
TEST(RecordingSurvival, AStalledPlaylistEndsTheRecordingByItself) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("停滞.mp4");
    ASSERT_NO_FATAL_FAILURE(record_in_mode1(stream, save_path, 4));
    stream.stall_playlist();
    const std::vector<std::string> left = processes_left_holding(save_path, 30);
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_GE(info.duration, 3.0);
    click("按钮_菜单4");
}

enum class StreamFault { frozen, dripping };

/// Records in a second instance, makes the stream misbehave, closes the instance's window a
/// few seconds later (once ffmpeg waits on the stream) and checks that its console and
/// ffmpeg are gone within the console's ladder and the file keeps what it held.
void close_on_a_misbehaving_stream(StreamFault fault) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("出错 关闭.mp4");
    RecorderInstance instance(1, stream.url(), save_path);
    const int console = console_of(instance.id());
    ASSERT_NE(console, 0);
    instance.click();
    ASSERT_NE(recorder_of(save_path), 0) << "mode 1 did not start recording";
    record_for(save_path, 3);
    // What the file holds when the stream fails, it must keep.
    const double recorded = probe_media(save_path).duration;
    if (fault == StreamFault::frozen) {
        stream.freeze_server();
    } else {
        stream.drip_server();
    }
    QTest::qWait(3000);
    ASSERT_TRUE(instance.close());
    const Clock::time_point closed = Clock::now();

    // The grace period is 20 s; the kill that may follow it comes 5 s later.
    for (int i = 0; i < 120 && (is_alive(console) || !processes_left_holding(save_path, 0).empty());
         ++i) {
        QTest::qWait(250);
    }
    std::cout
        << "console and ffmpeg gone "
        << std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closed).count()
        << " ms after the close\n";
    EXPECT_FALSE(is_alive(console)) << "the console stayed behind";
    EXPECT_TRUE(processes_left_holding(save_path, 0).empty()) << "ffmpeg stayed behind";
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_TRUE(info.has_video);
    EXPECT_GE(info.duration, recorded);
}

// The window closed after the stream froze: the console's SIGINT and ffmpeg's read time-out
// end the recording, and nothing stays behind.
TEST(RecordingSurvival, ClosingTheWindowOnAFrozenStreamLeavesNoConsoleOrFfmpegBehind) {
    close_on_a_misbehaving_stream(StreamFault::frozen);
}

// A stream that drips a byte a second never times out, and a first SIGINT does not break
// ffmpeg's read: the console's second SIGINT after its grace period does.
TEST(RecordingSurvival, ClosingTheWindowOnADrippingStreamLeavesNoConsoleOrFfmpegBehind) {
    close_on_a_misbehaving_stream(StreamFault::dripping);
}

/// The program's folder made read-only for this run's processes (its mounts are its own),
/// as for a user who may not write where the program is installed.
class ReadOnlyFolder {
  public:
    explicit ReadOnlyFolder(const char* path) : path_(path) {
        made_ = mount(path_, path_, nullptr, MS_BIND, nullptr) == 0;
        made_ =
            made_ && mount(nullptr, path_, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
    }
    ~ReadOnlyFolder() { umount(path_); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;
    [[nodiscard]] bool made() const { return made_; }

  private:
    const char* path_;
    bool made_ = false;
};

// "1.bat" that cannot be written must not be run: the one left from an earlier start would
// record over that start's file. The user is told instead. (Named for mode 2, so that it
// never runs beside another test that writes "1.bat".)
TEST(RecordingSurvival, Mode2InAFolderTheUserCannotWriteRunsNoEarlierBatchFile) {
    if (std::getenv("LR_E2E_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "no mount namespace of this run's own";
    }
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string earlier = folder.file("prev.mp4");
    std::ofstream(earlier, std::ios::binary) << "an earlier recording";
    // The batch file of that earlier start, as the program wrote it.
    const Text earlier_batch =
        stream_tool_command(utf8_to_gbk(LR_RUN_DIR "/tamsolts.dll"), utf8_to_gbk(stream.url()),
                            utf8_to_gbk(folder.path()), Text("prev"));
    std::ofstream(LR_RUN_DIR "/1.bat", std::ios::binary) << earlier_batch.bytes();
    const ReadOnlyFolder read_only(LR_RUN_DIR);
    if (!read_only.made()) {
        GTEST_SKIP() << "cannot make the program's folder read-only here";
    }
    ASSERT_EQ(unsetenv("DISPLAY"), 0);  // a batch that did run would run detached
    set_up_recording(stream, folder.file("mine.mp4"), false);

    std::string message;
    when_modal_shown([&message](QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            message = box->text().toStdString();
            box->accept();
        }
    });
    click("按钮_菜单4");
    for (int i = 0; i < 40 && message.empty(); ++i) {
        QTest::qWait(250);
    }
    EXPECT_NE(message.find("1.bat"), std::string::npos) << message;
    QTest::qWait(3000);
    EXPECT_TRUE(processes_left_holding(folder.path(), 0).empty()) << "a recording ran";
    EXPECT_TRUE(read_file(earlier) == "an earlier recording") << "the earlier recording changed";
    EXPECT_FALSE(std::filesystem::exists(folder.file("mine.mp4")));
    EXPECT_TRUE(read_file(LR_RUN_DIR "/1.bat") == earlier_batch.bytes());
}

// The second click of a double click on "停止下载" is part of the first: it does not start
// a new recording, which would overwrite the one just made.
TEST(RecordingSurvival, ADoubleClickOnStopLeavesTheFirstRecordingWhole) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("双击.mp4");
    ASSERT_NO_FATAL_FAILURE(record_in_mode1(stream, save_path, 6));
    QPushButton* button = record_button();
    ASSERT_NE(button, nullptr);
    // What the window system gives for a double click: a click, then a double-click event
    // for the second press, then its release.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(caption_of_download_button(), "开始下载");

    EXPECT_TRUE(processes_left_holding(save_path, 20).empty());
    QTest::qWait(3000);  // a second recording would have started by now
    EXPECT_TRUE(processes_left_holding(save_path, 0).empty()) << "a second recording started";
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_GE(info.duration, 5.0);
}

}  // namespace
