#pragma once

// The real main window in the test process, and what the recording tests look at: the
// processes that name a file, the recorded file itself.

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "app_fixture.h"
#include "codepage.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "hls_stream.h"
#include "process_arguments.h"
#include "window_layouts.h"
#include "windows.h"

inline void click(const char* object_name) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* button = window->findChild<QPushButton*>(QString::fromUtf8(object_name))) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << object_name;
}

inline std::string utf8_text(ControlRef control) {
    return gbk_to_utf8(read_control_text(control));
}

inline std::string caption_of_download_button() {
    return gbk_to_utf8(std::get<Text>(
        read_control_property(main_window::download_button, ControlProperty::caption)));
}

/// The record/stop button's caption once it reads `wanted` (a worker may still be about to
/// write it), or as it reads after two seconds.
inline std::string caption_once_it_reads(const std::string& wanted) {
    for (int i = 0; i < 20 && caption_of_download_button() != wanted; ++i) {
        QTest::qWait(100);
    }
    return caption_of_download_button();
}

/// A folder with a blank and Chinese characters in its name, removed afterwards.
class SaveFolder {
  public:
    SaveFolder()
        : path_(std::filesystem::temp_directory_path() / ("lr_e2e_" + std::to_string(getpid())) /
                "录像 目录") {
        std::filesystem::create_directories(path_);
    }
    ~SaveFolder() { std::filesystem::remove_all(path_.parent_path()); }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;
    [[nodiscard]] std::string file(const std::string& name) const {
        return (path_ / name).string();
    }
    [[nodiscard]] std::string path() const { return path_.string(); }

  private:
    std::filesystem::path path_;
};

/// A process that has not ended (zombies left out), with its parent.
struct RunningProcess {
    int pid = 0;
    int parent = 0;
};

inline std::vector<RunningProcess> running_processes() {
    std::vector<RunningProcess> processes;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        std::getline(stat_file, stat);
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos || close + 2 >= stat.size()) {
            continue;
        }
        std::istringstream fields(stat.substr(close + 2));
        char state = 0;
        RunningProcess process{std::stoi(name), 0};
        fields >> state >> process.parent;
        if (state != 'Z') {
            processes.push_back(process);
        }
    }
    return processes;
}

/// The command lines (arguments joined by blanks) of the running processes.
inline std::vector<std::string> running_command_lines() {
    std::vector<std::string> lines;
    for (const RunningProcess& process : running_processes()) {
        std::ifstream file("/proc/" + std::to_string(process.pid) + "/cmdline", std::ios::binary);
        std::string line{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        std::replace(line.begin(), line.end(), '\0', ' ');
        lines.push_back(line);
    }
    return lines;
}

/// The running processes whose command line holds `text`, waiting up to `seconds` (handling
/// events) for the last of them to end; empty when none is left.
inline std::vector<std::string> processes_left_holding(const std::string& text, int seconds = 20) {
    std::vector<std::string> holding;
    for (int i = 0; i <= seconds * 4; ++i) {
        holding.clear();
        for (const std::string& line : running_command_lines()) {
            if (line.find(text) != std::string::npos) {
                holding.push_back(line);
            }
        }
        if (holding.empty()) {
            break;
        }
        QTest::qWait(250);
    }
    return holding;
}

inline std::uintmax_t size_of(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

/// Polls (handling events) until the file is a playable recording of at least 3 s.
inline MediaInfo wait_for_recording(const std::string& path, int seconds = 20) {
    MediaInfo info;
    for (int i = 0; i < seconds * 4; ++i) {
        info = probe_media(path);
        if (info.readable && info.duration >= 3) {
            break;
        }
        QTest::qWait(250);
    }
    return info;
}

inline void set_up_recording(const LiveHlsStream& stream, const std::string& save_path,
                             bool mode1) {
    start_main_window();
    write_control_text(main_window::stream_address_label, utf8_to_gbk(stream.url()));
    write_control_text(main_window::save_path_box, utf8_to_gbk(save_path));
    write_control_property(main_window::mode1_radio, ControlProperty::checked, mode1);
    write_control_property(main_window::mode2_radio, ControlProperty::checked, !mode1);
    // An earlier test in this process may have left a recording's caption behind.
    write_control_property(main_window::download_button, ControlProperty::caption,
                           text_literal("开始下载"));
}

/// The id of the ffmpeg that records into `save_path`, waiting up to 20 s for it; 0 if none.
inline int recorder_of(const std::string& save_path) {
    int pid = 0;
    for (int i = 0; i < 80; ++i) {
        if (!arguments_of_process_with("file:" + save_path, pid).empty()) {
            return pid;
        }
        QTest::qWait(250);
    }
    return 0;
}

/// Waits (handling events) until the recording holds `seconds` of media.
inline void record_for(const std::string& save_path, double seconds) {
    for (int i = 0; i < 120 && probe_media(save_path).duration < seconds; ++i) {
        QTest::qWait(250);
    }
}

/// Starts a mode-1 recording of `stream` into `save_path` through the window, and waits
/// until the file holds `seconds` of it.
inline void record_in_mode1(const LiveHlsStream& stream, const std::string& save_path,
                            double seconds) {
    set_up_recording(stream, save_path, true);
    click("按钮_菜单4");
    ASSERT_NE(recorder_of(save_path), 0) << "mode 1 did not start recording";
    record_for(save_path, seconds);
}

/// The ids of the processes whose parent is `parent`.
inline std::vector<int> children_of(int parent) {
    std::vector<int> children;
    for (const RunningProcess& process : running_processes()) {
        if (process.parent == parent) {
            children.push_back(process.pid);
        }
    }
    return children;
}

inline bool is_alive(int pid) {
    const std::vector<RunningProcess> processes = running_processes();
    return std::any_of(processes.begin(), processes.end(),
                       [pid](const RunningProcess& process) { return process.pid == pid; });
}

/// The console host that the instance `parent` runs; 0 when there is none.
inline int console_of(int parent) {
    for (int i = 0; i < 100; ++i) {
        for (const int child : children_of(parent)) {
            std::ifstream comm("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            std::getline(comm, name);
            if (name == "cmd") {
                return child;
            }
        }
        QTest::qWait(100);
    }
    return 0;
}
