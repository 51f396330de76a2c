#pragma once

#include <cstdint>
#include <vector>

#include "text.h"

struct ProcessEntry {
    std::uint32_t id = 0;
    /// The executable's file name without directory (from /proc/<id>/exe, or the kernel's
    /// 15-character command name when the executable cannot be read).
    Text name;
    /// The parent's id and the process group's id.
    std::uint32_t parent = 0;
    std::uint32_t group = 0;
};

/// The running processes at this moment, in ascending id order; zombies are left out.
std::vector<ProcessEntry> list_processes();
/// The processes of `processes` that descend from `ancestor` (its children, theirs, ...).
std::vector<ProcessEntry> descendants_of(std::uint32_t ancestor,
                                         const std::vector<ProcessEntry>& processes);
/// Sends SIGTERM; true when the signal was delivered.
bool terminate_process(std::uint32_t id);
std::uint32_t own_process_id();
/// Ends the calling process at once with `exit_code`: no end routine, no destructor.
[[noreturn]] void end_own_process(int exit_code);
