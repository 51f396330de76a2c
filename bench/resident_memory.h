#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

/// The process's resident memory in MiB, read from /proc.
inline double resident_megabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

/// Starts the process's peak resident memory afresh from its current size.
inline void reset_peak_resident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

/// The process's peak resident memory in MiB since the start or the last reset_peak_resident.
inline double peak_resident_megabytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmHWM:") {
            double kilobytes = 0;
            status >> kilobytes;
            return kilobytes / 1024.0;
        }
    }
    return 0;
}
