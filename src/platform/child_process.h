#pragma once

#include <mutex>

#include "text.h"

/// One end of a pipe, owned: the descriptor closes when the object goes. Move-only.
class PipeEnd {
  public:
    PipeEnd() = default;
    explicit PipeEnd(int descriptor) : descriptor_(descriptor) {}
    ~PipeEnd();
    PipeEnd(PipeEnd&& other) noexcept;
    PipeEnd& operator=(PipeEnd&& other) noexcept;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    [[nodiscard]] bool is_open() const { return descriptor_ >= 0; }
    /// The descriptor, -1 when closed; the object keeps owning it.
    [[nodiscard]] int descriptor() const { return descriptor_; }
    /// Closes the descriptor; true when one was open and closed cleanly.
    bool close();

    /// The number of bytes waiting to be read without blocking; -1 when it cannot be asked.
    [[nodiscard]] int available() const;
    /// One read of at most `count` bytes, never blocking: empty when nothing waits, at the
    /// end, on failure, or for a count below 1.
    [[nodiscard]] Bytes read(int count) const;
    /// Writes all of `data`, waiting at most `timeout_ms` in all for the reader to make
    /// room. False unless all was written: empty data, no reader any more (SIGPIPE is
    /// ignored by create_pipe, so this fails instead of ending the program), or time-out.
    [[nodiscard]] bool write(const Bytes& data, int timeout_ms = 10000) const;

  private:
    int descriptor_ = -1;
};

/// A pipe: what goes into `write_end` comes out of `read_end`.
struct PipeRecord {
    PipeEnd write_end;
    PipeEnd read_end;
};

/// Makes a new pipe in `record` (replacing what it held), both ends close-on-exec, so a
/// child only ever holds the ends handed to it as its standard streams. Also makes the
/// process ignore SIGPIPE. False when no pipe could be made; the record is then closed.
bool create_pipe(PipeRecord& record);

/// How a child starts: its window mode and the descriptors that become its standard
/// input, output and error (-1: /dev/null).
struct StartupInfo {
    int show_mode = 0;
    int std_input = -1;
    int std_output = -1;
    int std_error = -1;
};

/// The signal by which a console host is asked to stop its command; its value is the
/// command's process group.
int console_break_signal();

/// The program's own standard input, output and error descriptors.
int standard_input_handle();
int standard_output_handle();
int standard_error_handle();

/// A child process started from a command line. Thread-safe.
class ChildProcess {
  public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    /// Starts `command_line` (split into arguments by the Windows rules, its program found
    /// by resolve_program, run without a shell) in `directory` (empty: the current one)
    /// with the standard streams of `startup`. Runs in a process group of its own, so a
    /// terminal's Ctrl-C meant for the program does not reach it. False when it cannot
    /// start or a child was started already.
    bool start(const Text& command_line, const Text& directory, const StartupInfo& startup);
    /// False once the child has ended; true while it runs and also when it never started.
    [[nodiscard]] bool is_running();
    /// Sends SIGTERM to the child; false when there is no running child.
    bool terminate();
    /// Asks a console host child to stop the command it runs in process group `group`, as a
    /// console's break key would: gracefully first, for good when that does not end it. The
    /// console itself goes on. False when there is no running child.
    bool interrupt_command(int group);
    /// The child's process id, 0 when none was started.
    [[nodiscard]] int id() const;

  private:
    mutable std::mutex mutex_;
    int pid_ = 0;
    bool ended_ = false;
};
