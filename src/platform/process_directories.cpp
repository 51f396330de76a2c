/*
 * Reports and sets the process's directories. It reads the executable's path through
 * /proc/self/exe and converts between the file system's UTF-8 names and code page 936 texts.
 */
#include "process_directories.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "codepage.h"

namespace {

std::filesystem::path own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // On failure the path is empty, so run_directory and executable_name give empty texts.
    return error ? std::filesystem::path() : path;
}

}  // namespace

Text run_directory() {
    return utf8_to_gbk(own_executable().parent_path().string());
}

Text executable_name() {
    return utf8_to_gbk(own_executable().filename().string());
}

Text current_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? Text() : utf8_to_gbk(path.string());
}

bool set_current_directory(const Text& directory) {
    // An empty text is refused without calling chdir.
    return !directory.empty() && ::chdir(gbk_to_utf8(directory).c_str()) == 0;
}
