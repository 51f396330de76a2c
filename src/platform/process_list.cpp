#include "process_list.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "codepage.h"

namespace {

/// The process id that a /proc entry's name spells, 0 for any other entry.
std::uint32_t id_of(const std::string& entry_name) {
    std::uint32_t id = 0;
    const auto* end = entry_name.data() + entry_name.size();
    const auto [stop, error] = std::from_chars(entry_name.data(), end, id);
    return (error == std::errc() && stop == end) ? id : 0;
}

/// A zombie has ended and waits for its parent; it is no running process.
bool is_zombie(const std::filesystem::path& proc_entry) {
    std::ifstream stat(proc_entry / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) S ...": the command name may hold blanks and parentheses, so the state
    // is found after the last ")".
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

std::string executable_file_name(const std::filesystem::path& proc_entry) {
    std::error_code error;
    const auto exe = std::filesystem::read_symlink(proc_entry / "exe", error);
    if (!error) {
        std::string name = exe.filename().string();
        // An executable replaced or removed since it started is shown with this suffix.
        constexpr std::string_view deleted = " (deleted)";
        if (name.ends_with(deleted)) {
            name.resize(name.size() - deleted.size());
        }
        return name;
    }
    std::ifstream comm(proc_entry / "comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::vector<ProcessEntry> list_processes() {
    std::vector<ProcessEntry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::uint32_t id = id_of(entry.path().filename().string());
        if (id == 0 || is_zombie(entry.path())) {
            continue;
        }
        std::string name = executable_file_name(entry.path());
        if (!name.empty()) {
            processes.push_back({id, utf8_to_gbk(name)});
        }
    }
    std::ranges::sort(processes, {}, &ProcessEntry::id);
    return processes;
}

bool terminate_process(std::uint32_t id) {
    return id != 0 && ::kill(static_cast<pid_t>(id), SIGTERM) == 0;
}

std::uint32_t own_process_id() {
    return static_cast<std::uint32_t>(::getpid());
}

void end_own_process(int exit_code) {
    // What the program wrote to its own streams still goes out; nothing else runs.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}
