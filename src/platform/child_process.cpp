/*
 * Wraps POSIX pipe descriptors and one child process. PipeEnd owns a descriptor and reads or
 * writes only after poll reports readiness. create_pipe makes both ends close-on-exec, so a child
 * gets only the descriptors that the spawn hands it. ChildProcess guards pid_ and ended_ with one
 * mutex. start spawns at most once, and is_running reaps the child with a non-blocking waitpid and
 * latches ended_. terminate and interrupt_command call is_running before they take the lock,
 * because the mutex is not recursive.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <climits>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "codepage.h"
#include "process_command_line.h"
#include "process_launch.h"
#include "process_spawn.h"

PipeEnd::~PipeEnd() {
    close();
}

PipeEnd::PipeEnd(PipeEnd&& other) noexcept : descriptor_(other.descriptor_) {
    // Leaving the source at -1 keeps its destructor from closing the same descriptor a second
    // time.
    other.descriptor_ = -1;
}

PipeEnd& PipeEnd::operator=(PipeEnd&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first so it does not leak; the self-check keeps a
        // self-move from closing the descriptor it would then keep.
        close();
        descriptor_ = other.descriptor_;
        other.descriptor_ = -1;
    }
    return *this;
}

bool PipeEnd::close() {
    if (descriptor_ < 0) {
        return false;
    }
    // Linux releases the descriptor even when close reports EINTR, so never retry.
    const bool ok = ::close(descriptor_) == 0;
    descriptor_ = -1;
    return ok;
}

int PipeEnd::available() const {
    if (descriptor_ < 0) {
        return -1;
    }
    int count = 0;
    if (ioctl(descriptor_, FIONREAD, &count) != 0) {
        return -1;
    }
    return count;
}

Bytes PipeEnd::read(int count) const {
    if (descriptor_ < 0 || count < 1) {
        return {};
    }
    pollfd ready{descriptor_, POLLIN, 0};
    // A zero poll timeout makes this a check only: with no input waiting, ::read on a blocking
    // descriptor would wait.
    if (poll(&ready, 1, 0) != 1 || (ready.revents & POLLIN) == 0) {
        return {};
    }
    std::string buffer(static_cast<std::size_t>(count), '\0');
    ssize_t got = 0;
    do {
        got = ::read(descriptor_, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return {};
    }
    buffer.resize(static_cast<std::size_t>(got));
    return Bytes(std::move(buffer));
}

bool PipeEnd::write(const Bytes& data, int timeout_ms) const {
    if (descriptor_ < 0 || data.empty()) {
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    const std::string& bytes = data.str();
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{descriptor_, POLLOUT, 0};
        // The time left shrinks with each chunk, so timeout_ms bounds the whole write. Past the
        // deadline, poll gets 0 and fails at once unless the pipe already has room.
        const int polled = poll(&ready, 1, static_cast<int>(std::max<long>(0, left.count())));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled != 1 || (ready.revents & POLLOUT) == 0) {
            return false;  // time-out, or the reading end is gone
        }
        // A pipe that polls writable takes PIPE_BUF bytes without blocking, and takes them
        // whole, so a line up to that size never interleaves with another writer's.
        const std::size_t chunk = std::min<std::size_t>(bytes.size() - written, PIPE_BUF);
        const ssize_t count = ::write(descriptor_, bytes.data() + written, chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    return true;
}

bool create_pipe(PipeRecord& record) {
    // Writing to a child that has gone must fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Closing first means a failed pipe2 leaves the record empty rather than holding the old ends.
    record.read_end.close();
    record.write_end.close();
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    record.read_end = PipeEnd(ends[0]);
    record.write_end = PipeEnd(ends[1]);
    return true;
}

int standard_input_handle() {
    return STDIN_FILENO;
}

int standard_output_handle() {
    return STDOUT_FILENO;
}

int standard_error_handle() {
    return STDERR_FILENO;
}

ChildProcess::~ChildProcess() {
    std::lock_guard lock(mutex_);
    // waitpid returning 0 means the child still runs; a child that has already ended is reaped by
    // this same call.
    if (pid_ > 0 && !ended_ && waitpid(pid_, nullptr, WNOHANG) == 0) {
        reap_in_background(pid_);
    }
}

bool ChildProcess::start(const Text& command_line, const Text& directory,
                         const StartupInfo& startup) {
    std::lock_guard lock(mutex_);
    if (pid_ != 0) {
        return false;
    }
    const TextList arguments = split_command_line(command_line);
    if (arguments.empty()) {
        return false;
    }
    std::vector<std::string> argv;
    // The argument list counts from 1. Its first entry, resolved, becomes argv[0], and every entry
    // is converted to UTF-8.
    argv.push_back(gbk_to_utf8(resolve_program(arguments.at(1))));
    for (int i = 2; i <= arguments.count(); ++i) {
        argv.push_back(gbk_to_utf8(arguments.at(i)));
    }
    pid_ = spawn_process(argv, gbk_to_utf8(directory), startup.std_input, startup.std_output,
                         startup.std_error, SpawnDetach::process_group);
    return pid_ != 0;
}

bool ChildProcess::is_running() {
    std::lock_guard lock(mutex_);
    if (pid_ == 0) {
        return true;
    }
    if (!ended_) {
        pid_t result = 0;
        do {
            result = waitpid(pid_, nullptr, WNOHANG);
        } while (result < 0 && errno == EINTR);
        // A -1 other than EINTR also counts as ended, so the latch does not wait forever on a pid
        // that cannot be waited for.
        ended_ = result != 0;
    }
    return !ended_;
}

bool ChildProcess::terminate() {
    if (!is_running()) {
        return false;
    }
    std::lock_guard lock(mutex_);
    // pid_ > 0 rules out a child that never started, for which is_running reports true.
    return pid_ > 0 && kill(pid_, SIGTERM) == 0;
}

bool ChildProcess::interrupt_command(int group) {
    if (!is_running() || group <= 0) {
        return false;
    }
    std::lock_guard lock(mutex_);
    sigval value{};
    value.sival_int = group;
    // sigqueue carries the group number as the signal's value, for the host to read.
    return pid_ > 0 && sigqueue(pid_, console_break_signal(), value) == 0;
}

int console_break_signal() {
    return SIGUSR1;
}

int ChildProcess::id() const {
    std::lock_guard lock(mutex_);
    return pid_;
}
