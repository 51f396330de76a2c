#pragma once

// Another instance of the program: the real windows in a process of their own
// (recorder_driver), driven a command at a time, as a user at a second window would.

#include <sys/wait.h>

#include <QTest>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "child_process.h"
#include "process_spawn.h"

class RecorderInstance {
  public:
    /// Starts the instance with its mode radio, stream address and save path set.
    RecorderInstance(int mode, const std::string& url, const std::string& save_path) {
        if (!create_pipe(input_) || !create_pipe(output_)) {
            return;
        }
        pid_ = spawn_process({LR_RUN_DIR "/recorder_driver", std::to_string(mode), url, save_path},
                             {}, input_.read_end.descriptor(), output_.write_end.descriptor(),
                             inherit_stream, SpawnDetach::none);
        input_.read_end.close();
        output_.write_end.close();
        if (pid_ != 0 && next_line(20).empty()) {
            ADD_FAILURE() << "the second instance did not start";
        }
    }
    ~RecorderInstance() {
        if (pid_ != 0 && !ended_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    RecorderInstance(const RecorderInstance&) = delete;
    RecorderInstance& operator=(const RecorderInstance&) = delete;

    [[nodiscard]] int id() const { return pid_; }
    void click() const { send("click"); }
    /// Types `path` (UTF-8) into its save-path box.
    void set_save_path(const std::string& path) const { send("path " + path); }
    /// Closes its main window, which ends it; true when it has ended within `seconds`.
    bool close(int seconds = 10) {
        send("close");
        for (int i = 0; i < seconds * 20 && !ended_; ++i) {
            ended_ = waitpid(pid_, nullptr, WNOHANG) == pid_;
            QTest::qWait(50);
        }
        return ended_;
    }
    /// The caption of its record/stop button.
    std::string caption() {
        send("caption");
        return next_line(10);
    }
    /// The texts of the message boxes it has shown (and answered) so far.
    [[nodiscard]] const std::vector<std::string>& boxes() {
        take_output();
        return boxes_;
    }

  private:
    void send(const std::string& command) const {
        static_cast<void>(input_.write_end.write(Bytes(command + "\n")));
    }
    /// Takes what it has printed: lines "box:..." are its message boxes, the others answers.
    void take_output() {
        received_ += output_.read_end.read(65536).str();
        std::size_t newline = 0;
        while ((newline = received_.find('\n')) != std::string::npos) {
            const std::string line = received_.substr(0, newline);
            received_.erase(0, newline + 1);
            if (line.starts_with("box:")) {
                boxes_.push_back(line.substr(4));
            } else {
                answers_.push_back(line);
            }
        }
    }
    /// The next answer, waiting up to `seconds` (handling this process's events); empty
    /// when none came.
    std::string next_line(int seconds) {
        for (int i = 0; i < seconds * 20; ++i) {
            take_output();
            if (!answers_.empty()) {
                std::string line = answers_.front();
                answers_.erase(answers_.begin());
                return line;
            }
            QTest::qWait(50);
        }
        return {};
    }

    PipeRecord input_;
    PipeRecord output_;
    int pid_ = 0;
    bool ended_ = false;
    std::string received_;
    std::vector<std::string> answers_;
    std::vector<std::string> boxes_;
};
