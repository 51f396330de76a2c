#pragma once

#include <cstdint>

#include <vector>

#include "process_list.h"
#include "text.h"

/// The id of the first running process, in ascending id order, whose executable file name
/// equals `process_name` (without regard to ASCII letter case unless `case_sensitive`);
/// 0 when none matches.
std::uint32_t find_process_id(const Text& process_name, bool case_sensitive);
/// Terminates (SIGTERM) the first process that find_process_id finds for `process_name`,
/// the program's own executable file name when it is empty. True when it was signalled.
/// When the match is the calling process itself, the process ends at once with exit code 0.
bool kill_process_by_name(const Text& process_name = {}, bool case_sensitive = false);
/// The ids of the processes of `processes` named `process_name` (without regard to ASCII
/// letter case) that descend from process `ancestor`.
std::vector<std::uint32_t> descendants_named(std::uint32_t ancestor, const Text& process_name,
                                             const std::vector<ProcessEntry>& processes);
/// Terminates (SIGTERM) every process named `process_name` (as descendants_named compares)
/// that this program started, itself or through the programs it started; how many. Another
/// program's processes of that name, another instance's included, are left alone.
int terminate_own_processes(const Text& process_name);
/// The length of `interval` steps of `unit` in milliseconds, in double precision: unit 0
/// milliseconds, 1 seconds, 2 minutes, 3 hours, any other value that many milliseconds per
/// step. Zero or negative when the wait is due at once.
double wait_milliseconds(std::int32_t interval, std::int64_t unit);
/// Waits wait_milliseconds(`interval`, `unit`). On the UI thread events are handled while
/// waiting; on any other thread it is a plain pause. Always true.
bool wait_pumping(std::int32_t interval, std::int64_t unit = 0);
