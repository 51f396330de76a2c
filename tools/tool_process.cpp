/*
 * Locates the running executable's directory through /proc/self/exe and prefers an executable
 * there over a bare name left for a PATH search.
 */
#include "tool_process.h"

#include <unistd.h>

#include <filesystem>

std::string own_directory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string beside_or_on_path(const std::string& name) {
    std::string beside = own_directory() + "/" + name;
    std::error_code error;
    // A directory or non-executable file of that name falls back to the bare name.
    if (std::filesystem::is_regular_file(beside, error) && access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return name;
}
