/*
 * Copies a program under the requested name into a fresh numbered folder in the temp directory and
 * starts that copy with posix_spawn, passing the test's environment plus extra entries. running()
 * checks on the child with waitid without reaping it. reap() waits for the child and maps its
 * status to a shell-style code. The destructor kills and reaps a child that was not yet reaped,
 * then deletes the folder.
 */
#include "named_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>

namespace fs = std::filesystem;

NamedProcess::NamedProcess(const fs::path& program, const std::string& name,
                           const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
    // The pid and counter together keep each object's folder apart, even across threads: pid 4242
    // gives lr_named_4242_1, then lr_named_4242_2.
    static std::atomic<int> serial = 0;
    folder_ = fs::temp_directory_path() /
              ("lr_named_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(folder_);
    const fs::path copy = folder_ / name;
    fs::copy_file(program, copy, fs::copy_options::overwrite_existing);

    std::vector<std::string> words{copy.string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    // The added entries come before the inherited ones, so a lookup that takes the first match for
    // a name sees them.
    std::vector<std::string> variables = environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (auto& variable : variables) {
        envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // argv[0] is the copy's full path, so no PATH search takes place. On failure, pid_ is reset to
    // 0, so id() reports 0 and neither kill nor waitpid is aimed at it.
    if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = 0;
    }
}

NamedProcess::~NamedProcess() {
    if (pid_ != 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
}

bool NamedProcess::running() const {
    if (pid_ == 0) {
        return false;
    }
    siginfo_t info{};
    // Looks without reaping: an ended child is still a zombie here.
    return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

int NamedProcess::reap() {
    int status = 0;
    // After a successful wait, pid_ becomes 0, so a second reap() returns -1 and the destructor
    // sends no signal.
    if (pid_ == 0 || ::waitpid(pid_, &status, 0) != pid_) {
        return -1;
    }
    pid_ = 0;
    // Exit code 3 gives 3; an end by SIGKILL (9) gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}
