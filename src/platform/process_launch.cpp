/*
 * Finds and starts external programs from command lines in Windows form. resolve_program maps a
 * name to an executable beside the program or on PATH. start_program splits the line, turns a .bat
 * into a console-host command (wrapped in a terminal emulator when asked), converts every argument
 * from code page 936 to UTF-8 and spawns it detached. fits_one_shell_command checks a line against
 * the kernel's per-argument length limit.
 */
#include "process_launch.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "process_command_line.h"
#include "process_directories.h"
#include "process_spawn.h"

namespace {

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = s.substr(s.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Only ASCII letters fold, which is enough for the .exe and .bat suffixes.
        const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (fold(tail[i]) != fold(suffix[i])) {
            return false;
        }
    }
    return true;
}

bool is_executable_file(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && access(path.c_str(), X_OK) == 0;
}

/// The first executable called `name` on PATH; empty when there is none.
std::string find_on_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return {};
    }
    std::string_view rest(path);
    while (true) {
        // Example: PATH /usr/bin::/bin tries /usr/bin/name, then ./name, then /bin/name; the last
        // entry is the one with no colon after it.
        const std::size_t colon = rest.find(':');
        const std::string_view directory = rest.substr(0, colon);
        // An empty PATH entry means the current directory.
        std::string candidate(directory.empty() ? std::string_view(".") : directory);
        candidate += '/';
        candidate += name;
        if (is_executable_file(candidate)) {
            return candidate;
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        rest.remove_prefix(colon + 1);
    }
}

bool display_exists() {
    const char* x_display = std::getenv("DISPLAY");
    const char* wayland_display = std::getenv("WAYLAND_DISPLAY");
    return (x_display != nullptr && *x_display != '\0') ||
           (wayland_display != nullptr && *wayland_display != '\0');
}

/// The command that shows `command` in a terminal window of its own; empty when there is
/// no terminal program.
std::vector<std::string> in_terminal(const std::vector<std::string>& command) {
    std::string terminal = find_on_path("x-terminal-emulator");
    if (terminal.empty()) {
        terminal = find_on_path("xterm");
    }
    if (terminal.empty()) {
        return {};
    }
    std::vector<std::string> argv{terminal};
    // xterm's default bitmap font has no Chinese glyphs; other terminals pick fonts well.
    std::error_code error;
    // When x-terminal-emulator is a link, canonical resolves it to the real program, so an xterm
    // behind it still gets the font options; if resolving fails the name is empty and no options
    // are added.
    const std::string real_name = std::filesystem::canonical(terminal, error).filename().string();
    if (real_name.find("xterm") != std::string::npos) {
        argv.insert(argv.end(), {"-fa", "WenQuanYi Micro Hei Mono", "-fs", "11"});
    }
    // -e passes everything after it as the command the terminal runs, so the arguments that
    // start_program appends also go to that command.
    argv.emplace_back("-e");
    argv.insert(argv.end(), command.begin(), command.end());
    return argv;
}

}  // namespace

Text resolve_program(const Text& name) {
    std::string program = gbk_to_utf8(name);
    // An empty name, or a path, is given back unchanged.
    if (program.empty() || program.find('/') != std::string::npos) {
        return name;
    }
    // Example: Tool.EXE is looked for as run_directory/Tool, then as Tool on PATH; if neither is
    // found, the original Tool.EXE comes back.
    if (ends_with_ignoring_case(program, ".exe")) {
        program.resize(program.size() - 4);
    }
    const std::string beside = gbk_to_utf8(run_directory()) + "/" + program;
    if (is_executable_file(beside)) {
        return utf8_to_gbk(beside);
    }
    const std::string on_path = find_on_path(program);
    return on_path.empty() ? name : utf8_to_gbk(on_path);
}

bool run_program(const Text& command_line, int show_mode) {
    return start_program(command_line, show_mode) != 0;
}

int start_program(const Text& command_line, int show_mode) {
    const TextList arguments = split_command_line(command_line);
    if (arguments.empty()) {
        return 0;
    }
    std::vector<std::string> argv;
    // TextList counts from 1, and its first argument is the program.
    const std::string program = gbk_to_utf8(arguments.at(1));
    if (ends_with_ignoring_case(program, ".bat")) {
        // A batch file is a script for the console host, which reads it in code page 936.
        argv = {gbk_to_utf8(resolve_program(text_literal("cmd.exe"))), "/c", program};
        // With show_mode 0, no display or no terminal program found, the batch runs without a
        // terminal window.
        if (show_mode != 0 && display_exists()) {
            std::vector<std::string> shown = in_terminal(argv);
            if (!shown.empty()) {
                argv = std::move(shown);
            }
        }
    } else {
        argv.push_back(gbk_to_utf8(resolve_program(arguments.at(1))));
    }
    // The remaining arguments follow in every case, after the batch file when it runs through a
    // terminal.
    for (int i = 2; i <= arguments.count(); ++i) {
        argv.push_back(gbk_to_utf8(arguments.at(i)));
    }
    const int pid = spawn_process(argv, {}, -1, -1, -1, SpawnDetach::session);
    reap_in_background(pid);
    return pid;
}

bool fits_one_shell_command(const Text& command_line) {
    // Linux takes no argument of more than 32 pages (MAX_ARG_STRLEN), its end zero included.
    const auto longest_argument = static_cast<std::size_t>(sysconf(_SC_PAGESIZE)) * 32 - 1;
    return gbk_to_utf8(command_line).size() <= longest_argument;
}
