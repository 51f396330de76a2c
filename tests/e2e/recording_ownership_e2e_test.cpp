// A recording belongs to the window that started it: its stop stops that recording whatever
// the radios say now and however the stream misbehaves, nothing typed into a running
// recording ever runs as a command, nothing it runs outlives its console, and a second
// instance of the program stops only its own tool.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "codepage.h"
#include "controls.h"
#include "handlers.h"
#include "hls_stream.h"
#include "modal_driver.h"
#include "process_spawn.h"
#include "recorder_instance.h"
#include "recording_fixture.h"
#include "window_layouts.h"

namespace {

using Clock = std::chrono::steady_clock;

long long seconds_since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - start).count();
}

void check_mode(bool mode1) {
    write_control_property(main_window::mode1_radio, ControlProperty::checked, mode1);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, !mode1);
}

/// Collects the text of every message box this process shows, answering each at once.
class MessageBoxes {
  public:
    MessageBoxes() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_.push_back(box->text().toStdString());
                box->accept();
            }
        });
        timer_.start(50);
    }
    /// Waits up to `seconds` for a box; all shown so far, joined.
    std::string wait(int seconds = 10) {
        for (int i = 0; i < seconds * 10 && texts_.empty(); ++i) {
            QTest::qWait(100);
        }
        std::string all;
        for (const std::string& text : texts_) {
            all += text + "\n";
        }
        return all;
    }

  private:
    QTimer timer_;
    std::vector<std::string> texts_;
};

/// A process named `name` that this program did not start: a copy of sleep whose parent
/// has gone, as another program's tool would be.
class ForeignProcess {
  public:
    explicit ForeignProcess(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() /
                  ("lr_foreign_" + std::to_string(getpid()))) {
        std::filesystem::create_directories(folder_);
        std::filesystem::copy_file("/bin/sleep", folder_ / name,
                                   std::filesystem::copy_options::overwrite_existing);
        PipeRecord output;
        EXPECT_TRUE(create_pipe(output));
        const int shell = spawn_process(
            {"/bin/sh", "-c", "\"$0\" 120 >/dev/null 2>&1 & echo $!", (folder_ / name).string()},
            {}, -1, output.write_end.descriptor(), inherit_stream, SpawnDetach::session);
        output.write_end.close();
        waitpid(shell, nullptr, 0);
        const std::string printed = output.read_end.read(64).str();
        pid_ = printed.empty() ? 0 : std::stoi(printed);
    }
    ~ForeignProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    ForeignProcess(const ForeignProcess&) = delete;
    ForeignProcess& operator=(const ForeignProcess&) = delete;
    [[nodiscard]] int id() const { return pid_; }

  private:
    std::filesystem::path folder_;
    int pid_ = 0;
};

// The stop after a switch to mode 2 stops the mode-1 recording that runs, and the start
// after a switch back records anew; the address, which ends the shell's command if ever it
// is read as one, runs nothing. A namesake of the stream tool that this program did not
// start is no business of its stop.
TEST(RecordingOwnership, AnAddressTypedIntoARunningRecordingNeverRunsAsACommand) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string marker = folder.path() + "/MARKER";
    const std::string hostile = stream.url() + "?q=1;touch '" + marker + "';#";
    const std::string first = folder.file("第一.mp4");
    const std::string second = folder.file("第二.mp4");
    const ForeignProcess namesake("tamsolts.dll");
    ASSERT_GT(namesake.id(), 0);
    set_up_recording(stream, first, true);
    write_control_text(main_window::stream_address_label, utf8_to_gbk(hostile));
    click("按钮_菜单4");
    ASSERT_NE(recorder_of(first), 0) << "mode 1 did not start recording";
    record_for(first, 3);

    check_mode(false);
    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "开始下载");
    const std::vector<std::string> left = processes_left_holding(first, 10);
    EXPECT_TRUE(left.empty()) << "the stop after the switch did not stop the recording";
    EXPECT_TRUE(is_alive(namesake.id())) << "the stop ended another program's process";

    check_mode(true);
    write_control_text(main_window::save_path_box, utf8_to_gbk(second));
    click("按钮_菜单4");
    const MediaInfo info = wait_for_recording(second);
    EXPECT_TRUE(info.readable) << "the start after the switch did not record";
    click("按钮_菜单4");
    EXPECT_TRUE(processes_left_holding(second, 10).empty());
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the address ran as a command";
    EXPECT_GE(probe_media(first).duration, 2.0);
}

// A start while the last recording still ends (its stream is frozen, so it has not read
// its quit key) writes nothing into the console, whose command would take the line as
// keys and leave the rest to the shell: the user is told, and nothing runs.
TEST(RecordingOwnership, AStartWhileTheLastRecordingStillEndsWritesNothing) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string marker = folder.path() + "/MARKER";
    const std::string first = folder.file("冻结.mp4");
    const std::string second = folder.file("第二.mp4");
    ASSERT_NO_FATAL_FAILURE(record_in_mode1(stream, first, 3));
    stream.freeze_server();
    QTest::qWait(1500);  // ffmpeg waits on the frozen server now
    click("按钮_菜单4");
    ASSERT_EQ(caption_of_download_button(), "开始下载");

    MessageBoxes boxes;
    write_control_text(main_window::stream_address_label,
                       utf8_to_gbk(stream.url() + "?q=1;touch '" + marker + "';#"));
    write_control_text(main_window::save_path_box, utf8_to_gbk(second));
    click("按钮_菜单4");
    const std::string shown = boxes.wait();
    EXPECT_NE(shown.find("仍在结束"), std::string::npos) << shown;
    EXPECT_EQ(caption_once_it_reads("开始下载"), "开始下载");

    // The first recording ends within the stop's ladder; nothing follows it.
    EXPECT_TRUE(processes_left_holding(first, 35).empty());
    QTest::qWait(2000);
    EXPECT_TRUE(processes_left_holding(second, 0).empty()) << "the line was run after all";
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the address ran as a command";
    EXPECT_TRUE(probe_media(first).readable);
}

// A server that answers a byte a second never lets ffmpeg's read time out, and ffmpeg
// reads no key meanwhile: the stop's ladder ends it, and the file plays.
TEST(RecordingOwnership, AStopOnADrippingServerEndsTheRecordingWithinTheLadder) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string save_path = folder.file("滴答.mp4");
    ASSERT_NO_FATAL_FAILURE(record_in_mode1(stream, save_path, 3));
    stream.drip_server();
    QTest::qWait(3000);  // ffmpeg has taken what was served and waits on a dripping reply
    const Clock::time_point stopped = Clock::now();
    click("按钮_菜单4");
    EXPECT_EQ(caption_of_download_button(), "开始下载");
    const std::vector<std::string> left = processes_left_holding(save_path, 40);
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    std::cout << "ffmpeg ended " << seconds_since(stopped) << " s after the stop\n";
    const MediaInfo info = probe_media(save_path);
    EXPECT_TRUE(info.readable);
    EXPECT_GE(info.duration, 2.0);
}

// A console killed outright takes its recording with it, the file plays, the window starts
// a new console for its next recording, and closing it leaves nothing behind.
TEST(RecordingOwnership, AKilledConsoleLeavesNoRecordingBehind) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string first = folder.file("控制台 被杀.mp4");
    const std::string second = folder.file("再次.mp4");
    RecorderInstance instance(1, stream.url(), first);
    const int console = console_of(instance.id());
    ASSERT_NE(console, 0);
    instance.click();
    ASSERT_NE(recorder_of(first), 0) << "mode 1 did not start recording";
    record_for(first, 3);

    ASSERT_EQ(kill(console, SIGKILL), 0);
    const Clock::time_point killed = Clock::now();
    // (The instance's own command line names the file too.)
    EXPECT_TRUE(processes_left_holding("file:" + first, 10).empty())
        << "ffmpeg outlived its console";
    std::cout << "ffmpeg ended " << seconds_since(killed) << " s after its console\n";
    const MediaInfo info = probe_media(first);
    EXPECT_TRUE(info.readable);
    EXPECT_GE(info.duration, 2.0);

    instance.click();  // the stop finds nothing running
    EXPECT_EQ(instance.caption(), "开始下载");
    instance.set_save_path(second);
    instance.click();
    ASSERT_NE(recorder_of(second), 0) << "no new console took the next recording";
    record_for(second, 3);
    const int new_console = console_of(instance.id());
    ASSERT_NE(new_console, 0);
    ASSERT_TRUE(instance.close());
    EXPECT_TRUE(processes_left_holding("file:" + second, 25).empty());
    for (int i = 0; i < 100 && is_alive(new_console); ++i) {
        QTest::qWait(100);
    }
    EXPECT_FALSE(is_alive(new_console)) << "the console outlived its program";
    EXPECT_TRUE(probe_media(second).readable);
}

// Two clicks that come together (a start, then a stop before the start has got its command
// running) stop what the start began; nothing is left recording behind "开始下载".
TEST(RecordingOwnership, AStopThatComesBeforeItsStartHasRunStopsWhatTheStartBegan) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    for (const bool mode1 : {true, false}) {
        ASSERT_EQ(unsetenv("DISPLAY"), 0);
        const std::string save_path = folder.file(mode1 ? "一.mp4" : "二.mp4");
        set_up_recording(stream, save_path, mode1);
        on_download_click();
        on_download_click();
        EXPECT_EQ(caption_of_download_button(), "开始下载") << mode1;
        QTest::qWait(3000);
        const std::vector<std::string> left = processes_left_holding(save_path, 15);
        EXPECT_TRUE(left.empty()) << mode1 << " " << testing::PrintToString(left);
    }
}

// A command longer than the system lets one start would fail without a word, leaving the
// caption at "停止下载": the start says so instead, and the caption stays at "开始下载".
TEST(RecordingOwnership, Mode2OrMode1WithAnAddressTooLongToRunSaysSo) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    for (const bool mode1 : {true, false}) {
        ASSERT_EQ(unsetenv("DISPLAY"), 0);
        set_up_recording(stream, folder.file("长.mp4"), mode1);
        write_control_text(main_window::stream_address_label,
                           Text(stream.url() + "?" + std::string(200000, 'a')));
        MessageBoxes boxes;
        click("按钮_菜单4");
        const std::string shown = boxes.wait();
        EXPECT_NE(shown.find("太长"), std::string::npos) << mode1 << shown;
        EXPECT_EQ(caption_once_it_reads("开始下载"), "开始下载") << mode1;
    }
}

/// The file's size, once it has stopped growing for two of the stream's 1 s fragments.
std::uintmax_t settled_size(const std::string& path) {
    std::uintmax_t size = size_of(path);
    for (int i = 0; i < 20; ++i) {
        QTest::qWait(2500);
        const std::uintmax_t now = size_of(path);
        if (now == size) {
            break;
        }
        size = now;
    }
    return size;
}

// Two instances record in mode 2, started a moment apart: each runs the command it wrote
// into "1.bat" and records its own file, and each stop ends its own tool only.
TEST(RecordingOwnership, Mode2InTwoInstancesEachStartsAndStopsItsOwnRecording) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string mine = folder.file("本窗口.mp4");
    const std::string theirs = folder.file("另一窗口.mp4");
    ASSERT_EQ(unsetenv("DISPLAY"), 0);  // the batch files run detached
    RecorderInstance other(2, stream.url(), theirs);
    set_up_recording(stream, mine, false);

    click("按钮_菜单4");
    other.click();
    EXPECT_TRUE(wait_for_recording(mine).readable) << "this window's file was never recorded";
    EXPECT_TRUE(wait_for_recording(theirs).readable) << "the other's file was never recorded";

    other.click();
    EXPECT_EQ(other.caption(), "开始下载");
    const std::uintmax_t their_size = settled_size(theirs);
    EXPECT_EQ(size_of(theirs), their_size);
    const std::uintmax_t my_size = size_of(mine);
    QTest::qWait(3000);
    EXPECT_GT(size_of(mine), my_size) << "the other's stop ended this window's recording";
    EXPECT_EQ(caption_of_download_button(), "停止下载");

    click("按钮_菜单4");
    const std::uintmax_t my_final = settled_size(mine);
    EXPECT_EQ(size_of(mine), my_final);
    EXPECT_TRUE(probe_media(mine).readable);
    EXPECT_TRUE(probe_media(theirs).readable);
}

/// A filesystem of a few KiB mounted over `path` for this run's processes, filled up.
class FullDisk {
  public:
    explicit FullDisk(const char* path) : path_(path) {
        made_ = mount("tmpfs", path_, "tmpfs", 0, "size=16k") == 0;
        if (made_) {
            std::ofstream filler(std::string(path_) + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            for (int i = 0; i < 16 && filler.write(block.data(), block.size()); ++i) {
                filler.flush();
            }
        }
    }
    ~FullDisk() {
        if (made_) {
            umount(path_);
        }
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;
    [[nodiscard]] bool made() const { return made_; }

  private:
    const char* path_;
    bool made_ = false;
};

// A "1.bat" that cannot be written leaves nothing behind (no empty batch file), and the
// caption says that nothing runs: the next click starts again rather than stopping.
TEST(RecordingOwnership, Mode2AStartOnAFullDiskLeavesTheCaptionAtStart) {
    if (std::getenv("LR_E2E_PRIVATE_MOUNTS") == nullptr) {
        GTEST_SKIP() << "no mount namespace of this run's own";
    }
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const FullDisk full(LR_RUN_DIR);
    if (!full.made()) {
        GTEST_SKIP() << "cannot mount a filesystem here";
    }
    set_up_recording(stream, folder.file("满盘.mp4"), false);
    MessageBoxes boxes;
    click("按钮_菜单4");
    const std::string shown = boxes.wait();
    EXPECT_NE(shown.find("1.bat"), std::string::npos) << shown;
    EXPECT_EQ(caption_once_it_reads("开始下载"), "开始下载");
    EXPECT_FALSE(std::filesystem::exists(LR_RUN_DIR "/1.bat")) << "a broken batch file was left";
}

// A save path with a letter that code page 936 lacks would be recorded into another file
// ("?" in its place), over whatever that holds: nothing starts, and the user is told.
TEST(RecordingOwnership, Mode2OrMode1WithASavePathOutsideCodePage936RecordsNothing) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    SaveFolder folder;
    const std::string wanted = folder.file("x_ñ.mp4");
    const std::string replaced = folder.file("x_?.mp4");
    std::ofstream(replaced, std::ios::binary) << "an earlier recording";
    for (const bool mode1 : {true, false}) {
        ASSERT_EQ(unsetenv("DISPLAY"), 0);
        set_up_recording(stream, folder.file("unused.mp4"), mode1);
        QLineEdit* box = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (box == nullptr) {
                box = window->findChild<QLineEdit*>(QString::fromUtf8("编辑框_地址栏2"));
            }
        }
        ASSERT_NE(box, nullptr);
        box->setText(QString::fromStdString(wanted));
        MessageBoxes boxes;
        click("按钮_菜单4");
        const std::string shown = boxes.wait();
        EXPECT_NE(shown.find("代码页 936"), std::string::npos) << mode1 << shown;
        EXPECT_EQ(caption_once_it_reads("开始下载"), "开始下载") << mode1;
        QTest::qWait(2000);
        EXPECT_TRUE(processes_left_holding(folder.path(), 0).empty()) << mode1;
        std::ifstream earlier(replaced, std::ios::binary);
        std::string content;
        std::getline(earlier, content);
        EXPECT_EQ(content, "an earlier recording") << mode1;
        EXPECT_FALSE(std::filesystem::exists(wanted)) << mode1;
    }
}

}  // namespace
