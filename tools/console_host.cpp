// The console host that stands in for "cmd.exe": a command interpreter for code page 936
// over /bin/sh. It reads GBK lines, runs each with /bin/sh -c, passes the input that arrives
// while a command runs on to that command (and reads what the command left unread as its
// own input once it ends), and converts what commands print back to GBK.
// "cmd /c FILE" runs a batch file of GBK lines the same way, in the host's own terminal.

#include <fcntl.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "child_process.h"
#include "codepage.h"
#include "console_output.h"
#include "process_spawn.h"

namespace {

constexpr std::string_view line_end = "\r\n";

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

/// How long a command may take to finish once the console's input has ended: a few seconds
/// beyond the recordings' 15 s read time-out, after which a recording whose stream has died
/// has ended by itself.
constexpr auto graceful_stop_time = 20s;
/// How long a command may take after its second SIGINT before it is killed.
constexpr auto forced_stop_time = 5s;

/// Writes everything, or gives up quietly once the reader has gone: the program that owns
/// the console may end at any time, and the running command must still finish.
void write_all(int descriptor, std::string_view data) {
    while (!data.empty()) {
        const ssize_t count = ::write(descriptor, data.data(), data.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return;
        }
        data.remove_prefix(static_cast<std::size_t>(count));
    }
}

std::string prompt() {
    std::array<char, 4096> directory{};
    const char* got = getcwd(directory.data(), directory.size());
    return utf8_to_gbk(got != nullptr ? got : "").bytes() + ">";
}

bool is_blank(std::string_view utf8) {
    return utf8.find_first_not_of(" \t\r") == std::string_view::npos;
}

/// The line's GBK bytes as UTF-8, without a line end.
std::string line_to_utf8(std::string_view gbk_line) {
    if (!gbk_line.empty() && gbk_line.back() == '\r') {
        gbk_line.remove_suffix(1);
    }
    return gbk_to_utf8(Text(gbk_line));
}

/// A command line running under /bin/sh in a process group of its own.
struct Command {
    int pid = 0;
    PipeEnd input;        // our end of its standard input
    PipeEnd unread;       // the other end of that pipe, kept to take back what it leaves unread
    PipeEnd output;       // our end of its standard output and error
    std::string to_send;  // input for it that its pipe has not taken yet (UTF-8)
    bool exited = false;
    bool output_ended = false;
};

std::optional<Command> start_command(const std::string& utf8_line) {
    PipeRecord input;
    PipeRecord output;
    if (!create_pipe(input) || !create_pipe(output)) {
        return std::nullopt;
    }
    const int pid = spawn_process({"/bin/sh", "-c", utf8_line}, {}, input.read_end.descriptor(),
                                  output.write_end.descriptor(), output.write_end.descriptor(),
                                  SpawnDetach::process_group);
    if (pid == 0) {
        return std::nullopt;
    }
    // Input the command does not read must never stall the host. Only our end of the pipe
    // becomes non-blocking: the command's end is an open file of its own.
    const int ours = input.write_end.descriptor();
    fcntl(ours, F_SETFL, fcntl(ours, F_GETFL) | O_NONBLOCK);
    Command command;
    command.pid = pid;
    command.input = std::move(input.write_end);
    command.unread = std::move(input.read_end);
    command.output = std::move(output.read_end);
    return command;
}

/// SIGTERM, SIGHUP and SIGINT, blocked and readable from a descriptor, so that the main
/// loop takes them in turn with its input. Commands start with every signal unblocked.
PipeEnd termination_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        sigaddset(&signals, signal);
    }
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return PipeEnd(signalfd(-1, &signals, SFD_CLOEXEC));
}

/// Reads the console's input line by line and runs each line while no command runs. A line
/// that arrives while a command runs goes to that command's input; what the command leaves
/// unread there is taken back when it ends and read as the console's own next input, as an
/// interpreter sharing its input with its commands would read it.
class Console {
  public:
    int run() {
        write_all(STDOUT_FILENO, utf8_to_gbk("控制台 (代码页 936, /bin/sh)").bytes());
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, prompt());
        while (true) {
            if (command_ && command_->exited && command_->output_ended) {
                finish_command();
            }
            if (!command_ && input_ended_) {
                return 0;
            }
            wait_and_handle();
        }
    }

  private:
    void wait_and_handle() {
        std::array<pollfd, 4> ready{};
        nfds_t count = 0;
        if (!input_ended_) {
            ready[count++] = {STDIN_FILENO, POLLIN, 0};
            ready[count++] = {signals_.descriptor(), POLLIN, 0};
        }
        if (command_ && !command_->output_ended) {
            ready[count++] = {command_->output.descriptor(), POLLIN, 0};
        }
        if (command_ && !command_->to_send.empty() && command_->input.is_open()) {
            ready[count++] = {command_->input.descriptor(), POLLOUT, 0};
        }
        // With a command running, also look at its process now and then: it may end
        // while something else keeps its output open.
        if (poll(ready.data(), count, command_ ? 100 : -1) < 0 && errno != EINTR) {
            end_of_input();
        }
        stop_when_due();
        for (nfds_t i = 0; i < count; ++i) {
            if (ready[i].revents == 0) {
                continue;
            }
            const int descriptor = ready[i].fd;
            if (descriptor == STDIN_FILENO) {
                read_input();
            } else if (descriptor == signals_.descriptor()) {
                take_signal();
            } else if (command_ && descriptor == command_->output.descriptor()) {
                read_command_output();
            } else if (command_) {
                send_to_command();
            }
        }
        if (command_ && !command_->exited) {
            command_->exited = waitpid(command_->pid, nullptr, WNOHANG) != 0;
        }
    }

    void read_input() {
        std::array<char, 4096> buffer{};
        const ssize_t count = read(STDIN_FILENO, buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            return;
        }
        if (count <= 0) {
            end_of_input();
            return;
        }
        pending_input_.append(buffer.data(), static_cast<std::size_t>(count));
        handle_pending_lines();
    }

    void handle_pending_lines() {
        std::size_t newline = 0;
        while ((newline = pending_input_.find('\n')) != std::string::npos) {
            const std::string line = pending_input_.substr(0, newline);
            pending_input_.erase(0, newline + 1);
            handle_line(line);
        }
    }

    void handle_line(const std::string& gbk_line) {
        const std::string utf8 = line_to_utf8(gbk_line);
        if (command_) {
            command_->to_send += utf8 + "\n";
            send_to_command();
            return;
        }
        // Echo the line after the prompt, as an interpreter reading a pipe does.
        write_all(STDOUT_FILENO, gbk_line.substr(0, gbk_line.find_last_not_of('\r') + 1));
        write_all(STDOUT_FILENO, line_end);
        if (is_blank(utf8)) {
            write_all(STDOUT_FILENO, prompt());
            return;
        }
        command_ = start_command(utf8);
        if (!command_) {
            write_all(STDOUT_FILENO, utf8_to_gbk("无法运行命令。").bytes());
            write_all(STDOUT_FILENO, line_end);
            write_all(STDOUT_FILENO, line_end);
            write_all(STDOUT_FILENO, prompt());
        }
    }

    /// Puts as much of the command's waiting input into its pipe as the pipe takes now.
    void send_to_command() {
        std::string& data = command_->to_send;
        while (!data.empty() && command_->input.is_open()) {
            const ssize_t count = write(command_->input.descriptor(), data.data(), data.size());
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                return;  // the pipe is full: the rest waits for room
            }
            data.erase(0, static_cast<std::size_t>(count));
        }
    }

    void take_signal() {
        signalfd_siginfo received{};
        if (read(signals_.descriptor(), &received, sizeof received) == sizeof received) {
            end_of_input();
        }
    }

    /// The end of the input, or a signal to end: the program that owned the console is
    /// gone. The command running now gets one SIGINT, on which ffmpeg finishes its file,
    /// and the console ends with it. A command still running after the grace period is
    /// stopped for good (stop_when_due): ffmpeg's recordings are fragmented, so a second
    /// signal or a kill loses nothing. A last line without line end is a line like any
    /// other.
    void end_of_input() {
        if (input_ended_) {
            return;
        }
        input_ended_ = true;
        second_signal_at_ = Clock::now() + graceful_stop_time;
        if (command_ && !command_->exited) {
            kill(-command_->pid, SIGINT);
        }
        if (!pending_input_.empty()) {
            const std::string last_line = pending_input_;
            pending_input_.clear();
            handle_line(last_line);
        }
        if (command_) {
            command_->input.close();
        }
    }

    /// Once the input has ended, a command that outlives the grace period gets a second
    /// SIGINT, on which ffmpeg breaks off a blocked read and closes its file, and then,
    /// should even that not end it, SIGKILL: closing the program never leaves a console or
    /// a recording behind for long.
    void stop_when_due() {
        if (!input_ended_ || !command_ || command_->exited) {
            return;
        }
        const Clock::time_point now = Clock::now();
        if (kill_at_ && now >= *kill_at_) {
            kill(-command_->pid, SIGKILL);
            kill_at_.reset();
        } else if (second_signal_at_ && now >= *second_signal_at_) {
            kill(-command_->pid, SIGINT);
            second_signal_at_.reset();
            kill_at_ = now + forced_stop_time;
        }
    }

    void read_command_output() {
        std::array<char, 65536> buffer{};
        const ssize_t count = read(command_->output.descriptor(), buffer.data(), buffer.size());
        if (count < 0 && errno == EINTR) {
            return;
        }
        if (count <= 0) {
            command_->output_ended = true;
            return;
        }
        write_all(STDOUT_FILENO, output_.convert(std::string_view(
                                     buffer.data(), static_cast<std::size_t>(count))));
    }

    /// What the command left unread in its input pipe, then what never reached the pipe.
    std::string take_back_unread() {
        std::string unread;
        while (command_->unread.available() > 0) {
            const Bytes piece = command_->unread.read(command_->unread.available());
            if (piece.empty()) {
                break;
            }
            unread += piece.str();
        }
        return unread + command_->to_send;
    }

    void finish_command() {
        write_all(STDOUT_FILENO, output_.flush());
        // Once the input has ended nothing new starts: nobody would be left to stop it.
        const std::string unread = input_ended_ ? std::string() : take_back_unread();
        command_.reset();
        if (input_ended_) {
            return;
        }
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, prompt());
        pending_input_.insert(0, utf8_to_gbk(unread).bytes());
        handle_pending_lines();
    }

    std::optional<Command> command_;
    std::string pending_input_;
    bool input_ended_ = false;
    std::optional<Clock::time_point> second_signal_at_;
    std::optional<Clock::time_point> kill_at_;
    PipeEnd signals_ = termination_signals();
    ConsoleOutput output_;
};

/// Runs each line of a GBK batch file in the host's own terminal; the status of the last.
int run_batch(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        write_all(STDERR_FILENO, std::string("cannot read ") + path + "\n");
        return 1;
    }
    const std::string content{std::istreambuf_iterator<char>(file),
                              std::istreambuf_iterator<char>()};
    // Like a shell waiting for its foreground job: Ctrl-C is for the command, which stops
    // gracefully, and the host goes on to its end.
    std::signal(SIGINT, SIG_IGN);
    int status = 0;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string::npos) {
            end = content.size();
        }
        const std::string utf8 = line_to_utf8(std::string_view(content).substr(start, end - start));
        start = end + 1;
        if (is_blank(utf8)) {
            continue;
        }
        // The command stays in the terminal's process group: Ctrl-C and closing the window
        // reach it as they would reach the batch.
        const int pid = spawn_process({"/bin/sh", "-c", utf8}, {}, inherit_stream, inherit_stream,
                                      inherit_stream, SpawnDetach::none);
        if (pid == 0) {
            status = 1;
            continue;
        }
        int wait_status = 0;
        while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
        }
        status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 1;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to a program that has gone must fail, not end the host mid-command.
    std::signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && (std::string_view(argv[1]) == "/c" || std::string_view(argv[1]) == "/C")) {
        return run_batch(argv[2]);
    }
    return Console().run();
}
