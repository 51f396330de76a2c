#include "tool_process.h"

#include <spawn.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

int spawn_program(const std::vector<std::string>& argv, int input, int output, int error,
                  bool own_group) {
    if (argv.empty()) {
        return 0;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) {
        return 0;
    }
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return 0;
    }
    bool ok = true;
    const int streams[3] = {input, output, error};
    for (int target = 0; target < 3; ++target) {
        if (streams[target] != inherit_stream) {
            ok = ok && posix_spawn_file_actions_adddup2(&actions, streams[target], target) == 0;
        }
    }
    sigset_t all_signals;
    sigfillset(&all_signals);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (own_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    ok = ok && posix_spawnattr_setsigdefault(&attributes, &all_signals) == 0 &&
         posix_spawnattr_setsigmask(&attributes, &no_signals) == 0 &&
         posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
         posix_spawnattr_setflags(&attributes, flags) == 0;

    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (ok && posix_spawnp(&pid, arguments.front(), &actions, &attributes, arguments.data(),
                           environ) != 0) {
        pid = 0;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string own_directory() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.parent_path().string();
}

std::string beside_or_on_path(const std::string& name) {
    std::string beside = own_directory() + "/" + name;
    std::error_code error;
    if (std::filesystem::is_regular_file(beside, error) && access(beside.c_str(), X_OK) == 0) {
        return beside;
    }
    return name;
}
