#include "process_list.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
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

struct ProcessStatus {
    char state = 'Z';
    std::uint32_t parent = 0;
    std::uint32_t group = 0;
};

/// The state, parent and process group from the entry's stat line; a process that has gone
/// reads as a zombie.
ProcessStatus status_of(const std::filesystem::path& proc_entry) {
    std::ifstream stat(proc_entry / "stat");
    std::string line;
    std::getline(stat, line);
    // "pid (comm) S ppid pgrp ...": the command name may hold blanks and parentheses, so
    // the fields are found after the last ")".
    const auto close = line.rfind(')');
    ProcessStatus status;
    if (close == std::string::npos || close + 2 >= line.size()) {
        return status;
    }
    std::istringstream fields(line.substr(close + 2));
    char state = 'Z';
    if (fields >> state >> status.parent >> status.group) {
        status.state = state;
    }
    return status;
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
        if (id == 0) {
            continue;
        }
        // A zombie has ended and waits for its parent; it is no running process.
        const ProcessStatus status = status_of(entry.path());
        if (status.state == 'Z') {
            continue;
        }
        std::string name = executable_file_name(entry.path());
        if (!name.empty()) {
            processes.push_back({id, utf8_to_gbk(name), status.parent, status.group});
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

std::vector<ProcessEntry> descendants_of(std::uint32_t ancestor,
                                         const std::vector<ProcessEntry>& processes) {
    std::vector<ProcessEntry> found;
    std::vector<std::uint32_t> parents{ancestor};
    // Parents are looked at in the order they are found, so each generation is one pass.
    for (std::size_t next = 0; next < parents.size(); ++next) {
        for (const ProcessEntry& process : processes) {
            if (process.parent == parents[next] && process.id != ancestor) {
                found.push_back(process);
                parents.push_back(process.id);
            }
        }
    }
    return found;
}
