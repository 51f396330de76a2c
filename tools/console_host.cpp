// The console host that stands in for "cmd.exe": a command interpreter for code page 936
// over /bin/sh. It reads GBK lines, runs each with /bin/sh -c, passes the input that arrives
// while a command runs on to that command (what the command leaves unread is dropped when it
// ends, never run), and converts what commands print back to GBK. A command never outlives
// the console: the console stops it when its input ends or it is told to end, and a
// guardian process stops it when the console is killed.
// "cmd /c FILE" runs a batch file of GBK lines the same way, in the host's own terminal.

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

/// Something of the process group still runs.
bool group_runs(int group) {
    return kill(-group, 0) == 0;
}

/// A command line running under /bin/sh in a process group of its own (its id is the
/// shell's).
struct Command {
    int pid = 0;
    PipeEnd input;        // our end of its standard input
    PipeEnd output;       // our end of its standard output and error
    std::string to_send;  // input for it that its pipe has not taken yet (UTF-8)
    bool exited = false;  // the shell itself has ended
    bool output_ended = false;

    /// Something of the command still runs: the shell, or anything it left behind in its
    /// group. (The console reaps what ends, so an ended process never counts.)
    [[nodiscard]] bool group_runs() const { return ::group_runs(pid); }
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
    command.output = std::move(output.read_end);
    return command;
}

/// SIGTERM, SIGHUP and SIGINT (end the console) and the break signal (stop the command),
/// blocked and readable from a descriptor, so that the main loop takes them in turn with
/// its input. Commands start with every signal unblocked.
PipeEnd console_signals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, console_break_signal()}) {
        sigaddset(&signals, signal);
    }
    sigprocmask(SIG_BLOCK, &signals, nullptr);
    return PipeEnd(signalfd(-1, &signals, SFD_CLOEXEC));
}

/// The steps that stop a command for good: one SIGINT now (ffmpeg finishes its file), a
/// second after the grace period (ffmpeg breaks off a blocked read), SIGKILL after that.
/// Each goes to the command's whole process group, whose id is its shell's.
class StopLadder {
  public:
    /// Starts the ladder; `first_signal` false when the grace period is already counting
    /// for a command that started too late to get the first SIGINT.
    void start(int group, Clock::time_point grace_from, bool first_signal) {
        if (stage_ != Stage::idle) {
            return;
        }
        if (first_signal) {
            kill(-group, SIGINT);
        }
        stage_ = Stage::graceful;
        next_step_at_ = grace_from + graceful_stop_time;
    }
    /// Takes the step that is due; called while something of the group runs.
    void step(int group) {
        const Clock::time_point now = Clock::now();
        if (stage_ == Stage::idle || stage_ == Stage::killed || now < next_step_at_) {
            return;
        }
        if (stage_ == Stage::graceful) {
            kill(-group, SIGINT);
            stage_ = Stage::forced;
            next_step_at_ = now + forced_stop_time;
        } else {
            kill(-group, SIGKILL);
            stage_ = Stage::killed;
        }
    }
    void reset() { stage_ = Stage::idle; }

  private:
    enum class Stage { idle, graceful, forced, killed };
    Stage stage_ = Stage::idle;
    Clock::time_point next_step_at_;
};

/// A process of the console's own that outlives it: told the group of each command as it
/// starts and ends, it stops the command with the ladder when the console ends without
/// having ended it (a SIGKILL, a crash). Nothing a console ran outlives it for long.
class Guardian {
  public:
    Guardian() {
        PipeRecord lifeline;
        if (!create_pipe(lifeline)) {
            return;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            lifeline.write_end.close();
            guard(lifeline.read_end.descriptor());
        }
        if (pid > 0) {
            to_guardian_ = std::move(lifeline.write_end);
        }
    }

    /// The group of the command that runs now; 0 when none runs.
    void watch(int group) const {
        if (to_guardian_.is_open()) {
            const auto value = static_cast<std::int32_t>(group);
            write_all(to_guardian_.descriptor(),
                      std::string_view(reinterpret_cast<const char*>(&value), sizeof value));
        }
    }

  private:
    [[noreturn]] static void guard(int from_console) {
        // It holds none of the console's streams (the program must see them end with the
        // console) and takes none of the signals meant for the console.
        const int null = open("/dev/null", O_RDWR);
        for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
            dup2(null, stream);
        }
        const int lifeline = dup2(from_console, STDERR_FILENO + 1);
        close_range(lifeline + 1, ~0U, 0);
        for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
            std::signal(signal, SIG_IGN);
        }
        std::int32_t group = 0;
        while (true) {
            std::int32_t value = 0;
            const ssize_t count = read(lifeline, &value, sizeof value);
            if (count == sizeof value) {
                group = value;
            } else if (count >= 0 || errno != EINTR) {
                break;  // the console has ended
            }
        }
        if (group > 0 && group_runs(group)) {
            StopLadder ladder;
            ladder.start(group, Clock::now(), true);
            while (group_runs(group)) {
                std::this_thread::sleep_for(100ms);
                ladder.step(group);
            }
        }
        _exit(0);
    }

    PipeEnd to_guardian_;
};

/// Reads the console's input line by line and runs each line while no command runs. A line
/// that arrives while a command runs goes to that command's input; what the command leaves
/// unread there is dropped when it ends: input meant for a command never runs as one.
class Console {
  public:
    int run() {
        write_all(STDOUT_FILENO, utf8_to_gbk("控制台 (代码页 936, /bin/sh)").bytes());
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, prompt());
        while (true) {
            if (command_ && command_->exited &&
                (command_->output_ended || !command_->group_runs())) {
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
        }
        ready[count++] = {signals_.descriptor(), POLLIN, 0};
        if (command_ && !command_->output_ended) {
            ready[count++] = {command_->output.descriptor(), POLLIN, 0};
        }
        if (command_ && !command_->to_send.empty() && command_->input.is_open()) {
            ready[count++] = {command_->input.descriptor(), POLLOUT, 0};
        }
        // With a command running, also look at its processes now and then: they may end
        // while something else keeps its output open.
        if (poll(ready.data(), count, command_ ? 100 : -1) < 0 && errno != EINTR) {
            end_of_input();
        }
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
        reap_children();
        if (command_ && command_->group_runs()) {
            ladder_.step(command_->pid);
        }
    }

    /// Collects every child that has ended: the command's shell and, since the console
    /// adopts what its commands leave behind, their orphans too.
    void reap_children() {
        int status = 0;
        pid_t ended = 0;
        while ((ended = waitpid(-1, &status, WNOHANG)) > 0) {
            if (command_ && ended == command_->pid) {
                command_->exited = true;
            }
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
        // Only what came now can end the line: a long line is not searched again and again.
        const std::size_t searched = pending_input_.size();
        pending_input_.append(buffer.data(), static_cast<std::size_t>(count));
        std::size_t newline = pending_input_.find('\n', searched);
        while (newline != std::string::npos) {
            const std::string line = pending_input_.substr(0, newline);
            pending_input_.erase(0, newline + 1);
            handle_line(line);
            newline = pending_input_.find('\n');
        }
    }

    void handle_line(const std::string& gbk_line) {
        const std::string utf8 = line_to_utf8(gbk_line);
        // A command whose shell has ended and left nothing of its group running is over, even
        // when the loop has not taken its end yet: a line that comes now is the console's.
        reap_children();
        if (command_ && command_->exited && !command_->group_runs()) {
            finish_command();
        }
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
            return;
        }
        guardian_.watch(command_->pid);
        if (input_ended_) {
            // Started after the input ended: nobody is left to stop it, so the deadline
            // counted from the end of the input holds for it too.
            ladder_.start(command_->pid, input_ended_at_, false);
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
        if (read(signals_.descriptor(), &received, sizeof received) != sizeof received) {
            return;
        }
        if (static_cast<int>(received.ssi_signo) != console_break_signal()) {
            end_of_input();
        } else if (command_ && received.ssi_int == command_->pid && command_->group_runs()) {
            // Only the command it names: one that has ended since the break was sent
            // leaves a later command alone.
            ladder_.start(command_->pid, Clock::now(), true);
        }
    }

    /// The end of the input, or a signal to end: the program that owned the console is
    /// gone. The command running now is stopped with the ladder (one SIGINT, on which
    /// ffmpeg finishes its file, then for good after the grace period), and the console
    /// ends with it. A last line without line end is a line like any other.
    void end_of_input() {
        if (input_ended_) {
            return;
        }
        input_ended_ = true;
        input_ended_at_ = Clock::now();
        if (command_ && command_->group_runs()) {
            ladder_.start(command_->pid, input_ended_at_, true);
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

    void finish_command() {
        // What the command printed last still goes out, even when something outside its
        // group keeps its output open.
        while (!command_->output_ended && command_->output.available() > 0) {
            read_command_output();
        }
        write_all(STDOUT_FILENO, output_.flush());
        guardian_.watch(0);
        // What it was given and did not read goes with it, never to the shell.
        command_.reset();
        ladder_.reset();
        if (input_ended_) {
            return;  // nothing new starts: nobody would be left to stop it
        }
        write_all(STDOUT_FILENO, line_end);
        write_all(STDOUT_FILENO, prompt());
    }

    Guardian guardian_;
    std::optional<Command> command_;
    std::string pending_input_;
    bool input_ended_ = false;
    Clock::time_point input_ended_at_;
    StopLadder ladder_;
    PipeEnd signals_ = console_signals();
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
    // What its commands leave running behind them stays the console's own to watch and
    // to stop, rather than going to the system's first process.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    return Console().run();
}
