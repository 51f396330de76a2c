/*
 * Looks up, signals and waits on processes: each lookup scans a fresh list_processes snapshot and
 * matches names with compare_text, terminate_own_processes touches only descendants of this
 * process, and wait_pumping turns an interval and a unit code into milliseconds before waiting
 * with events handled.
 */
#include "process_control.h"

#include <chrono>
#include <cmath>

#include "gui_runtime.h"
#include "process_directories.h"
#include "process_list.h"

std::uint32_t find_process_id(const Text& process_name, bool case_sensitive) {
    for (const ProcessEntry& process : list_processes()) {
        // Returns on the first equal name, so later entries with the same name are never reached.
        if (compare_text(process_name, process.name, case_sensitive) == 0) {
            return process.id;
        }
    }
    return 0;
}

bool kill_process_by_name(const Text& process_name, bool case_sensitive) {
    const Text name = process_name.empty() ? executable_name() : process_name;
    const std::uint32_t id = find_process_id(name, case_sensitive);
    if (id == 0) {
        return false;
    }
    // Checked before terminate_process, so a match on this program goes through end_own_process
    // instead.
    if (id == own_process_id()) {
        // Terminating itself ends the program at once, with exit code 0.
        end_own_process(0);
    }
    return terminate_process(id);
}

std::vector<std::uint32_t> descendants_named(std::uint32_t ancestor, const Text& process_name,
                                             const std::vector<ProcessEntry>& processes) {
    std::vector<std::uint32_t> found;
    for (const ProcessEntry& process : descendants_of(ancestor, processes)) {
        if (compare_text(process_name, process.name, false) == 0) {
            found.push_back(process.id);
        }
    }
    return found;
}

int terminate_own_processes(const Text& process_name) {
    int terminated = 0;
    for (const std::uint32_t id :
         descendants_named(own_process_id(), process_name, list_processes())) {
        if (terminate_process(id)) {
            ++terminated;
        }
    }
    return terminated;
}

namespace {

std::int64_t unit_multiplier(std::int64_t unit) {
    switch (unit) {
        case 0:
            return 1;
        case 1:
            return 1000;
        case 2:
            return 60000;
        case 3:
            return 3600000;
        default:
            // Example: unit 250 with interval 4 gives 4 × 250 = 1000 ms.
            return unit;
    }
}

}  // namespace

double wait_milliseconds(std::int32_t interval, std::int64_t unit) {
    return static_cast<double>(interval) * static_cast<double>(unit_multiplier(unit));
}

bool wait_pumping(std::int32_t interval, std::int64_t unit) {
    const double milliseconds = wait_milliseconds(interval, unit);
    // Example: interval -5 with unit 1 gives -5000, so nothing is waited.
    if (!(milliseconds > 0)) {
        return true;  // due at once
    }
    // Longer than any run of the program, and far from overflowing the clock.
    constexpr double longest = 1e15;
    const auto wait = std::chrono::duration<double, std::milli>(std::min(milliseconds, longest));
    wait_handling_events(std::chrono::duration_cast<std::chrono::nanoseconds>(wait));
    return true;
}
