/*
 * Scans the numeric entries of /proc, splits each process's cmdline at its zero bytes, and returns
 * the first process whose arguments after the program include an exact match. The directory's
 * order decides which match comes first, and an unreadable cmdline yields no arguments.
 */
#include "process_arguments.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

std::vector<std::string> arguments_of_process_with(const std::string& argument, int& pid) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        // Skips entries that are not process ids, such as "self".
        if (name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream file(entry.path() / "cmdline", std::ios::binary);
        const std::string content{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
        std::vector<std::string> arguments;
        for (std::size_t start = 0, zero = 0;
             (zero = content.find('\0', start)) != std::string::npos; start = zero + 1) {
            arguments.push_back(content.substr(start, zero - start));
        }
        // The search starts after the program, so the program name alone never matches.
        if (arguments.size() > 1 &&
            std::find(arguments.begin() + 1, arguments.end(), argument) != arguments.end()) {
            pid = std::stoi(name);
            return arguments;
        }
    }
    return {};
}
