#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

/// Starts `argv` with the test's environment and `extra` entries in front of it.
pid_t spawn_with(const std::vector<std::string>& argv, const std::vector<std::string>& extra) {
    std::vector<std::string> words = argv;
    std::vector<std::string> variables = extra;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        variables.emplace_back(*entry);
    }
    std::vector<char*> arguments;
    arguments.reserve(words.size() + 1);
    for (std::string& word : words) {
        arguments.push_back(word.data());
    }
    arguments.push_back(nullptr);
    std::vector<char*> environment;
    environment.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
        environment.push_back(variable.data());
    }
    environment.push_back(nullptr);
    pid_t pid = 0;
    return posix_spawn(&pid, arguments.front(), nullptr, nullptr, arguments.data(),
                       environment.data()) == 0
               ? pid
               : 0;
}

/// The running processes whose parent is this process, by id, with their command lines.
std::map<int, std::string> running_children() {
    std::map<int, std::string> children;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::ifstream stat_file(entry.path() / "stat");
        std::string stat;
        if (!std::getline(stat_file, stat)) {
            continue;
        }
        // "pid (comm) state ppid ...": the name may hold blanks, so look after the last ")".
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        char state = 0;
        int parent = 0;
        std::istringstream(stat.substr(close + 1)) >> state >> parent;
        if (parent == getpid() && state != 'Z') {
            std::ifstream file(entry.path() / "cmdline", std::ios::binary);
            std::string line{std::istreambuf_iterator<char>(file),
                             std::istreambuf_iterator<char>()};
            std::replace(line.begin(), line.end(), '\0', ' ');
            children[std::stoi(entry.path().filename().string())] = line;
        }
    }
    return children;
}

// The real program, started and closed as a user would close it: it ends with exit code 0,
// and its console, whose input ends with the program, leaves nothing behind.
TEST(ProgramEndToEnd, StartsAndClosesWithExitCodeZeroLeavingNothingBehind) {
    // What the program leaves behind becomes a child of this process, to be seen here.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const std::map<int, std::string> before = running_children();
    const pid_t program =
        spawn_with({LR_RUN_DIR "/live-recorder"},
                   {"QT_QPA_PLATFORM=offscreen", "QT_PLUGIN_PATH=" LR_TEST_PLUGIN_DIR,
                    "QT_QPA_GENERIC_PLUGINS=lr_window_closer"});
    ASSERT_NE(program, 0);

    int status = 0;
    pid_t ended = 0;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((ended = waitpid(program, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    if (ended != program) {
        kill(program, SIGKILL);
        waitpid(program, &status, 0);
        FAIL() << "the program did not end within 60 s";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;

    const auto new_children = [&before] {
        std::map<int, std::string> children = running_children();
        std::erase_if(children,
                      [&before](const auto& child) { return before.contains(child.first); });
        return children;
    };
    std::map<int, std::string> left = new_children();
    for (int i = 0; i < 200 && !left.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        for (const auto& child : left) {
            waitpid(child.first, nullptr, WNOHANG);
        }
        left = new_children();
    }
    EXPECT_TRUE(left.empty()) << testing::PrintToString(left);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
