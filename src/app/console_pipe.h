#pragma once

#include <memory>

#include "child_process.h"
#include "text.h"

/// A child process whose standard input is one pipe and whose standard output and error
/// are another, both held by the program: the program writes lines into the child and
/// polls for what it prints. The program has exactly one, `main_console`, running the
/// console host ("cmd.exe").
///
/// Copies made by copy() share the pipes and the process. Only one thread reads and only
/// the recording workers write, so the class takes no lock of its own.
class ConsolePipe {
  public:
    ConsolePipe();

    /// Drops this object's share of the pipes and the process; it ends nothing itself. When
    /// the last share goes, the program's pipe ends close and the child sees the end of its
    /// input.
    void destroy();
    /// A new object sharing the same pipes and process.
    [[nodiscard]] ConsolePipe copy() const;

    /// Up to `byte_count` bytes of the child's output; empty, without reading, when nothing
    /// waits or `byte_count` < 1.
    [[nodiscard]] Bytes read(int byte_count) const;
    /// read() as a Text, ending before a zero byte.
    [[nodiscard]] Text read_text(int byte_count) const;
    /// Everything waiting in the output pipe.
    [[nodiscard]] Bytes read_all() const;
    /// Everything waiting, as a Text up to the first zero byte; bytes pass unconverted.
    [[nodiscard]] Text read_all_text() const;

    /// Writes `data` into the child's input; false for empty data or when nothing was
    /// written (no child reading any more). Never blocks without end.
    [[nodiscard]] bool write(const Bytes& data) const;
    [[nodiscard]] bool write_text(const Text& text) const;
    /// Writes `line` with CR LF appended unless it already ends with CR LF, in one write.
    [[nodiscard]] bool write_line(const Text& line) const;

    /// Starts `command_line` with both pipes as its standard streams, in the current
    /// directory. True when the child started.
    bool start(const Text& command_line, int show_mode = 0);
    /// Makes a new pipe in `record`; true when it was made.
    static bool create_pipe(PipeRecord& record);
    /// The start-up record for a child of this console: `show_mode` and the child's ends.
    [[nodiscard]] StartupInfo make_startup_info(int show_mode) const;
    /// False once the child has ended; true while it runs and when it never started.
    [[nodiscard]] bool is_running() const;
    /// Closes the program's pipe ends and terminates the child; true when it was terminated.
    bool close();
    /// The number of bytes waiting in the output pipe; -1 when that cannot be asked.
    [[nodiscard]] int available() const;
    /// A pipe has no file position: always -1, the failed result.
    [[nodiscard]] static int position();
    /// A pipe cannot be positioned: always false.
    [[nodiscard]] static bool seek(int origin, int distance);
    /// The process group of the command that the console host runs now (what it started
    /// for a line and what that left behind); 0 when none runs.
    [[nodiscard]] int running_command() const;
    /// Asks the console host to stop the command in process group `group` for good: a
    /// SIGINT now, a second one and then SIGKILL when it still runs. The console goes on.
    bool interrupt_command(int group);
    /// True once start() has started a child.
    [[nodiscard]] bool has_started() const;

    /// The program's own standard output, input and error (not the pipes).
    [[nodiscard]] static int std_output_handle();
    [[nodiscard]] static int std_input_handle();
    [[nodiscard]] static int std_error_handle();

  private:
    struct Handles {
        PipeRecord stdin_pipe;
        PipeRecord stdout_pipe;
        ChildProcess process;
    };
    explicit ConsolePipe(std::shared_ptr<Handles> handles) : handles_(std::move(handles)) {}

    std::shared_ptr<Handles> handles_;
};
