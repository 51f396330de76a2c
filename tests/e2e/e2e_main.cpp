// The end-to-end tests run in a process namespace of their own. The program stops its tools
// by name ("tamsolts.dll", and its own file name when its window closes): in a namespace of
// its own a run sees only its own processes, so no run ever stops another run's tools,
// while every name stays the one the program looks for. Process ids inside repeat from one
// run to the next, so each run also gets a temporary folder of its own (TMPDIR).

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

/// The namespace's first process could not give it a process list of its own.
constexpr int no_process_list = 125;

int exit_code_of(int status) {
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

int wait_for(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return 1;
        }
    }
    return exit_code_of(status);
}

bool write_text_file(const char* path, const std::string& content) {
    std::ofstream file(path);
    file << content;
    file.close();
    return !file.fail();
}

/// New process and mount namespaces for the children of this process; without the
/// privilege for that, inside a user namespace of its own that grants it.
bool unshare_process_namespace() {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) {
        return true;
    }
    const std::string uid = std::to_string(getuid());
    const std::string gid = std::to_string(getgid());
    return unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) == 0 &&
           write_text_file("/proc/self/setgroups", "deny") &&
           write_text_file("/proc/self/uid_map", uid + " " + uid + " 1") &&
           write_text_file("/proc/self/gid_map", gid + " " + gid + " 1");
}

/// The namespace's first process: mounts its own /proc, starts the tests and collects every
/// process that ends in the namespace until the tests end. Never returns in itself.
void run_namespace_init() {
    // Nothing may outlive the run: when the test runner ends it, the namespace goes too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
        _exit(no_process_list);
    }
    const pid_t tests = fork();
    if (tests == 0) {
        return;
    }
    if (tests < 0) {
        _exit(1);
    }
    while (true) {
        int status = 0;
        const pid_t ended = wait(&status);
        if (ended == tests) {
            _exit(exit_code_of(status));  // and the kernel ends what is left in the namespace
        }
        if (ended < 0 && errno != EINTR) {
            _exit(1);
        }
    }
}

/// Returns in the process that runs the tests: inside a namespace of its own when one can
/// be made, else (after saying so) in this very process, which never joins a namespace so
/// that it can still fall back.
void enter_own_process_namespace() {
    std::string folder = (std::filesystem::temp_directory_path() / "lr_e2e_run_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        std::perror("e2e_tests: no temporary folder");
        std::exit(1);
    }
    const pid_t helper = fork();
    if (helper == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setenv("TMPDIR", folder.c_str(), 1);
        if (!unshare_process_namespace()) {
            _exit(no_process_list);
        }
        // Mounts made by a test stay inside this run, so a test may make a folder read-only.
        setenv("LR_E2E_PRIVATE_MOUNTS", "1", 1);
        const pid_t init = fork();
        if (init == 0) {
            run_namespace_init();
            return;
        }
        _exit(init < 0 ? 1 : wait_for(init));
    }
    const int code = helper < 0 ? no_process_list : wait_for(helper);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    if (code == no_process_list) {
        std::fputs("e2e_tests: running without a process namespace of its own\n", stderr);
        return;
    }
    std::exit(code);
}

}  // namespace

int main(int argc, char** argv) {
    enter_own_process_namespace();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
