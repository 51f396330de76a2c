#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "codepage.h"
#include "file_system.h"
#include "hls_stream.h"
#include "process_launch.h"

namespace {

using namespace std::chrono_literals;

/// The console host started as the program starts it: both streams on pipes.
class ConsoleHost {
  public:
    ConsoleHost() {
        EXPECT_TRUE(create_pipe(input_));
        EXPECT_TRUE(create_pipe(output_));
        EXPECT_TRUE(child_.start(
            Text(LR_RUN_DIR "/cmd"), Text(),
            StartupInfo{0, input_.read_end.descriptor(), output_.write_end.descriptor(),
                        output_.write_end.descriptor()}));
        input_.read_end.close();
        output_.write_end.close();
    }

    void send_utf8_line(const std::string& line) const { send_utf8(line + "\r\n"); }
    void send_utf8(const std::string& text) const {
        EXPECT_TRUE(input_.write_end.write(to_bytes(utf8_to_gbk(text))));
    }
    void end_input() { input_.write_end.close(); }
    [[nodiscard]] int id() const { return child_.id(); }

    /// Reads until the output holds `wanted` (raw GBK bytes) or `limit` passes.
    bool wait_for_output(const std::string& wanted, std::chrono::milliseconds limit = 5s) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            received_ += output_.read_end.read(65536).str();
            if (received_.find(wanted) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool wait_for_exit(std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            received_ += output_.read_end.read(65536).str();
            if (!child_.is_running()) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    [[nodiscard]] const std::string& received() const { return received_; }

  private:
    PipeRecord input_;
    PipeRecord output_;
    ChildProcess child_;
    std::string received_;
};

std::string gbk(const std::string& utf8) {
    return utf8_to_gbk(utf8).bytes();
}

class TempDirectory {
  public:
    TempDirectory()
        : path_(std::filesystem::temp_directory_path() /
                ("lr_console_host_目录 " + std::to_string(getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDirectory() { std::filesystem::remove_all(path_); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }

  private:
    std::filesystem::path path_;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ConsoleHost, ShowsABannerThenEchoesEachLineAfterThePrompt) {
    ConsoleHost host;
    const std::string prompt = std::filesystem::current_path().string() + ">";
    ASSERT_TRUE(host.wait_for_output(gbk(prompt)));
    EXPECT_NE(host.received().find(gbk("代码页 936")), std::string::npos);
    host.send_utf8_line("echo one");
    ASSERT_TRUE(host.wait_for_output(gbk(prompt + "echo one\r\none\n\r\n" + prompt)));
}

TEST(ConsoleHost, ConvertsBetweenCodePage936AndTheShellsUtf8) {
    ConsoleHost host;
    // The shell sees UTF-8 (e4 b8 ad e6 96 87); the command's UTF-8 output comes back as GBK.
    host.send_utf8_line("printf '%s' 中文 | od -An -tx1 | tr -d ' \\n'; echo; echo 直播");
    ASSERT_TRUE(host.wait_for_output("e4b8ade69687\n" + gbk("直播") + "\n"));
}

TEST(ConsoleHost, PassesZeroBytesThrough) {
    ConsoleHost host;
    host.send_utf8_line("printf 'a\\000b\\n'");
    ASSERT_TRUE(host.wait_for_output(std::string("a\0b\n", 4)));
}

TEST(ConsoleHost, PassesLaterInputToTheRunningCommand) {
    ConsoleHost host;
    host.send_utf8_line("read key; echo \"got:$key\"");
    ASSERT_TRUE(host.wait_for_output("read key"));
    host.send_utf8_line("q");
    ASSERT_TRUE(host.wait_for_output("got:q\n"));
}

// Input the command did not read goes with it when it ends, never to the shell: here the
// command reads one line, and the lines after it, meant for it too, run nothing. The
// console takes the next line after its prompt as a command again.
TEST(ConsoleHost, LinesTheCommandLeavesUnreadAreDroppedWhenItEnds) {
    TempDirectory directory;
    const std::string marker = directory.file("marker");
    ConsoleHost host;
    host.send_utf8_line("read a; sleep 0.5; echo \"got:$a\"");
    ASSERT_TRUE(host.wait_for_output("read a"));
    host.send_utf8("x\r\ntouch '" + marker + "'\r\n\r\necho 第$((6*7))\r\n");
    ASSERT_TRUE(host.wait_for_output("got:x\n"));
    const std::string prompt = std::filesystem::current_path().string() + ">";
    ASSERT_TRUE(host.wait_for_output(gbk("got:x\n\r\n" + prompt)));
    host.send_utf8_line("echo $((6*8))");
    ASSERT_TRUE(host.wait_for_output(gbk(prompt + "echo $((6*8))\r\n48\n")));
    EXPECT_FALSE(std::filesystem::exists(marker)) << host.received();
    EXPECT_EQ(host.received().find("42"), std::string::npos) << host.received();
}

/// The child of `parent` that leads a process group of its own: the command's shell (the
/// console's guardian stays in the console's group).
int command_of(int parent) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos || close + 4 >= line.size()) {
            continue;
        }
        std::istringstream fields(line.substr(close + 2));
        char state = 0;
        int ppid = 0;
        int group = 0;
        fields >> state >> ppid >> group;
        const int pid = std::atoi(entry.path().filename().c_str());
        if (ppid == parent && state != 'Z' && group == pid) {
            return pid;
        }
    }
    return 0;
}

bool runs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

/// A command that logs each SIGINT or SIGTERM it gets and then takes a while to finish, as
/// ffmpeg writing its index does.
std::string logging_command(const std::string& log) {
    return "trap 'echo int >> \"" + log + "\"; sleep 1; echo finished >> \"" + log +
           "\"; exit 0' INT TERM; echo ready; while :; do sleep 0.05; done";
}

std::string ffmpeg_line(const std::string& url, const std::string& path) {
    return "ffmpeg -y -i '" + url + "' -c copy -f mp4 -bsf:a aac_adtstoasc 'file:" + path + "'";
}

// ffmpeg reads its input a key at a time and ends at the first "q": the rest of a line that
// reached it (here, what an address from outside would leave after its "q") goes with it
// and never reaches the shell. The console takes its next line as a command again.
TEST(ConsoleHost, WhatFfmpegLeavesOfALineAfterItsQuitKeyRunsNothing) {
    LiveHlsStream stream;
    ASSERT_TRUE(stream.wait_until_live());
    TempDirectory directory;
    const std::string recording = directory.file("录像.mp4");
    const std::string marker = directory.file("marker");
    ConsoleHost host;
    host.send_utf8_line(ffmpeg_line(stream.url(), recording));
    ASSERT_TRUE(host.wait_for_output(gbk("to 'file:" + recording + "'"), 20s)) << host.received();
    std::this_thread::sleep_for(2s);
    host.send_utf8_line("q=1;touch '" + marker + "';#");
    for (int i = 0; i < 300 && command_of(host.id()) != 0; ++i) {
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_EQ(command_of(host.id()), 0) << "ffmpeg did not end on its quit key";
    host.send_utf8_line("echo done");
    ASSERT_TRUE(host.wait_for_output("done\n", 20s)) << host.received();
    EXPECT_FALSE(std::filesystem::exists(marker)) << "the rest of the line ran as a command";
    const MediaInfo info = probe_media(recording);
    EXPECT_TRUE(info.readable && info.has_video && info.has_audio);
    EXPECT_GE(info.duration, 1.0);
}

// A console killed outright cannot stop its command itself: its guardian does, as the end
// of its input would (one SIGINT first), so nothing the console ran goes on without it.
TEST(ConsoleHost, AKilledConsoleTakesItsCommandWithIt) {
    TempDirectory directory;
    const std::string log = directory.file("signals.log");
    ConsoleHost host;
    host.send_utf8_line(logging_command(log));
    ASSERT_TRUE(host.wait_for_output("ready\n"));
    const int command = command_of(host.id());
    ASSERT_NE(command, 0);
    ASSERT_EQ(kill(host.id(), SIGKILL), 0);
    for (int i = 0; i < 500 && runs(command); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_FALSE(runs(command)) << "the command outlived its console";
    EXPECT_EQ(read_file(log), "int\nfinished\n");
}

// Once the input has ended, the ladder goes on while anything of the command's group
// runs, not only its shell: a background process that ignores SIGINT is killed at the end.
TEST(ConsoleHost, WhatACommandLeavesRunningIsStoppedWithIt) {
    ConsoleHost host;
    host.send_utf8_line("sleep 60 & echo started");
    ASSERT_TRUE(host.wait_for_output("started\n"));
    const auto ended_input = std::chrono::steady_clock::now();
    host.end_input();
    ASSERT_TRUE(host.wait_for_exit(35s)) << "the console waited for the background sleep";
    EXPECT_LT(std::chrono::steady_clock::now() - ended_input, 30s);
}

TEST(ConsoleHost, EndOfInputStopsTheCommandWithOneSigintAndWaitsForIt) {
    TempDirectory directory;
    const std::string log = directory.file("signals.log");
    ConsoleHost host;
    host.send_utf8_line(logging_command(log));
    ASSERT_TRUE(host.wait_for_output("ready\n"));
    host.end_input();
    ASSERT_TRUE(host.wait_for_exit(10s));
    EXPECT_EQ(read_file(log), "int\nfinished\n");
}

// A command that outlives the grace period after the end of the input (a recording whose
// stream has frozen mid-read) gets a second SIGINT, and SIGKILL when even that does not end
// it: the console never stays behind its program for long.
TEST(ConsoleHost, ACommandThatOutlivesTheGracePeriodIsStoppedForGood) {
    TempDirectory directory;
    const std::string log = directory.file("signals.log");
    ConsoleHost host;
    host.send_utf8_line("trap 'echo int >> \"" + log +
                        "\"' INT; echo ready; while :; do sleep 0.05; done");
    ASSERT_TRUE(host.wait_for_output("ready\n"));
    const auto ended_input = std::chrono::steady_clock::now();
    host.end_input();
    ASSERT_FALSE(host.wait_for_exit(15s)) << "stopped before the grace period was over";
    EXPECT_EQ(read_file(log), "int\n");
    ASSERT_TRUE(host.wait_for_exit(20s));
    EXPECT_EQ(read_file(log), "int\nint\n");
    EXPECT_GE(std::chrono::steady_clock::now() - ended_input, 24s);
}

// A signal to end the console ends it as the end of its input does; the signals after the
// first reach neither the console nor the command.
TEST(ConsoleHost, EndingSignalsStopTheCommandWithOneSigintAndWaitForIt) {
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        TempDirectory directory;
        const std::string log = directory.file("signals.log");
        ConsoleHost host;
        host.send_utf8_line(logging_command(log));
        ASSERT_TRUE(host.wait_for_output("ready\n"));
        ASSERT_EQ(kill(host.id(), signal), 0);
        for (int i = 0; i < 500 && read_file(log).empty(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        for (const int again : {SIGTERM, SIGHUP, SIGINT}) {
            kill(host.id(), again);
        }
        ASSERT_TRUE(host.wait_for_exit(10s)) << strsignal(signal);
        EXPECT_EQ(read_file(log), "int\nfinished\n") << strsignal(signal);
    }
}

TEST(ConsoleHost, ALastLineWithoutLineEndRunsToItsEnd) {
    TempDirectory directory;
    const std::string target = directory.file("done.txt");
    ConsoleHost host;
    host.send_utf8("sleep 0.3; printf 完成 > \"" + target + "\"");
    host.end_input();
    ASSERT_TRUE(host.wait_for_exit(10s));
    EXPECT_EQ(read_file(target), "完成");
}

TEST(ConsoleHost, RunsABatchFileOfCodePage936Lines) {
    TempDirectory directory;
    const std::string target = directory.file("结果 文件.txt");
    const std::string batch = directory.file("1.bat");
    ASSERT_TRUE(write_file(utf8_to_gbk(batch),
                           to_bytes(utf8_to_gbk("printf '%s' 录像 > \"" + target + "\""))));
    // Without a display the batch runs detached, in the console host.
    ASSERT_EQ(unsetenv("DISPLAY"), 0);
    ASSERT_EQ(unsetenv("WAYLAND_DISPLAY"), 0);
    ASSERT_TRUE(run_program(utf8_to_gbk("\"" + batch + "\""), 2));
    for (int i = 0; i < 500 && read_file(target).empty(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(read_file(target), "录像");
}

}  // namespace
