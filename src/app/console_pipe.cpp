#include "console_pipe.h"

#include "process_directories.h"
#include "process_list.h"

ConsolePipe::ConsolePipe() : handles_(std::make_shared<Handles>()) {}

void ConsolePipe::destroy() {
    handles_.reset();
}

ConsolePipe ConsolePipe::copy() const {
    return ConsolePipe(handles_);
}

Bytes ConsolePipe::read(int byte_count) const {
    if (available() < 1 || byte_count < 1) {
        return {};
    }
    return handles_->stdout_pipe.read_end.read(byte_count);
}

Text ConsolePipe::read_text(int byte_count) const {
    return to_text(read(byte_count));
}

Bytes ConsolePipe::read_all() const {
    return read(available());
}

Text ConsolePipe::read_all_text() const {
    return to_text(read_all());
}

bool ConsolePipe::write(const Bytes& data) const {
    if (!handles_ || data.empty()) {
        return false;
    }
    return handles_->stdin_pipe.write_end.write(data);
}

bool ConsolePipe::write_text(const Text& text) const {
    return write(to_bytes(text));
}

bool ConsolePipe::write_line(const Text& line) const {
    const Text line_end("\r\n");
    if (text_right(line, 2) == line_end) {
        return write_text(line);
    }
    return write_text(line + line_end);
}

bool ConsolePipe::start(const Text& command_line, int show_mode) {
    if (!handles_) {
        return false;
    }
    create_pipe(handles_->stdin_pipe);
    create_pipe(handles_->stdout_pipe);
    const StartupInfo startup = make_startup_info(show_mode);
    const bool started = handles_->process.start(command_line, current_directory(), startup);
    // The child has its own copies of its ends now. Keeping ours open would let writes to
    // a child that has ended fill the pipe instead of failing.
    handles_->stdin_pipe.read_end.close();
    handles_->stdout_pipe.write_end.close();
    return started;
}

bool ConsolePipe::create_pipe(PipeRecord& record) {
    return ::create_pipe(record);
}

StartupInfo ConsolePipe::make_startup_info(int show_mode) const {
    StartupInfo startup;
    startup.show_mode = show_mode;
    if (handles_) {
        startup.std_input = handles_->stdin_pipe.read_end.descriptor();
        startup.std_output = handles_->stdout_pipe.write_end.descriptor();
        startup.std_error = handles_->stdout_pipe.write_end.descriptor();
    }
    return startup;
}

bool ConsolePipe::is_running() const {
    // Without handles there is no process to wait on; a failed wait counts as running.
    return !handles_ || handles_->process.is_running();
}

bool ConsolePipe::close() {
    if (!handles_) {
        return false;
    }
    handles_->stdin_pipe.write_end.close();
    handles_->stdin_pipe.read_end.close();
    handles_->stdout_pipe.write_end.close();
    handles_->stdout_pipe.read_end.close();
    return handles_->process.terminate();
}

int ConsolePipe::available() const {
    return handles_ ? handles_->stdout_pipe.read_end.available() : -1;
}

int ConsolePipe::running_command() const {
    const int host = handles_ ? handles_->process.id() : 0;
    if (host == 0) {
        return 0;
    }
    // The host runs in a group of its own, its guardian too; each command gets a group of
    // its own, and what a command leaves behind stays the host's descendant in that group.
    for (const ProcessEntry& process :
         descendants_of(static_cast<std::uint32_t>(host), list_processes())) {
        if (process.group != static_cast<std::uint32_t>(host)) {
            return static_cast<int>(process.group);
        }
    }
    return 0;
}

bool ConsolePipe::interrupt_command(int group) {
    return handles_ && handles_->process.interrupt_command(group);
}

bool ConsolePipe::has_started() const {
    return handles_ && handles_->process.id() != 0;
}

int ConsolePipe::position() {
    return -1;
}

bool ConsolePipe::seek(int /*origin*/, int /*distance*/) {
    return false;
}

int ConsolePipe::std_output_handle() {
    return standard_output_handle();
}

int ConsolePipe::std_input_handle() {
    return standard_input_handle();
}

int ConsolePipe::std_error_handle() {
    return standard_error_handle();
}
