/*
 * Starts an external program with posix_spawnp and reaps it without blocking the caller.
 * spawn_process fills a file-actions object and an attributes object, each held by a small owner
 * that frees it on every return path. It wires the three standard streams, sets the working
 * directory, closes every higher descriptor, resets signals and applies the detach mode before
 * spawning with the current environment. Any failed step returns 0 rather than a process id.
 * reap_in_background then takes a returned id and waits for it on a detached thread.
 */
#include "process_spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <thread>

namespace {

/// Owns a posix_spawn file-actions object.
class FileActions {
  public:
    // The init result is stored so the destructor destroys only an object that was initialised;
    // copying is deleted so it is destroyed once.
    FileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) {
            posix_spawn_file_actions_destroy(&actions_);
        }
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

/// Owns a posix_spawn attributes object.
class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) {
            posix_spawnattr_destroy(&attributes_);
        }
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    [[nodiscard]] bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

// inherit_stream (-2) adds no action, so the child keeps the caller's descriptor; any other
// negative opens /dev/null on the target, e.g. input -1 gives /dev/null read-only as descriptor 0;
// otherwise source is duplicated onto target.
bool add_stream(posix_spawn_file_actions_t* actions, int source, int target, int open_flags) {
    if (source == inherit_stream) {
        return true;
    }
    if (source < 0) {
        return posix_spawn_file_actions_addopen(actions, target, "/dev/null", open_flags, 0) == 0;
    }
    return posix_spawn_file_actions_adddup2(actions, source, target) == 0;
}

}  // namespace

int spawn_process(const std::vector<std::string>& argv, const std::string& directory, int input,
                  int output, int error, SpawnDetach detach) {
    // An empty argv or empty program name returns 0, the same result as a failed start.
    if (argv.empty() || argv.front().empty()) {
        return 0;
    }
    FileActions actions;
    SpawnAttributes attributes;
    if (!actions.ok() || !attributes.ok()) {
        return 0;
    }
    if (!add_stream(actions.get(), input, STDIN_FILENO, O_RDONLY) ||
        !add_stream(actions.get(), output, STDOUT_FILENO, O_WRONLY) ||
        !add_stream(actions.get(), error, STDERR_FILENO, O_WRONLY)) {
        return 0;
    }
    if (!directory.empty() &&
        posix_spawn_file_actions_addchdir_np(actions.get(), directory.c_str()) != 0) {
        return 0;
    }
    // Every other descriptor closes in the child, those the program inherited without
    // close-on-exec included: a tool started here must not hold them open beyond the program.
    if (posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0) {
        return 0;
    }

    sigset_t all_signals;
    sigfillset(&all_signals);
    sigset_t no_signals;
    sigemptyset(&no_signals);
    // SETSIGDEF with the full set returns every signal to its default action, and SETSIGMASK with
    // the empty set unblocks them all in the child.
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (detach == SpawnDetach::session) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (detach == SpawnDetach::process_group) {
        flags |= POSIX_SPAWN_SETPGROUP;
    }
    // A process group of 0 makes the child's group id its own pid; it only takes effect when
    // SETPGROUP is among the flags.
    if (posix_spawnattr_setsigdefault(attributes.get(), &all_signals) != 0 ||
        posix_spawnattr_setsigmask(attributes.get(), &no_signals) != 0 ||
        posix_spawnattr_setpgroup(attributes.get(), 0) != 0 ||
        posix_spawnattr_setflags(attributes.get(), flags) != 0) {
        return 0;
    }

    // The array points into the strings of argv, which outlive the call; exec-style calls need the
    // trailing null.
    std::vector<char*> arguments;
    arguments.reserve(argv.size() + 1);
    for (const std::string& argument : argv) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);

    pid_t pid = 0;
    if (posix_spawnp(&pid, arguments.front(), actions.get(), attributes.get(), arguments.data(),
                     environ) != 0) {
        return 0;
    }
    return pid;
}

// A pid of 0 or below is ignored, so the result of a failed spawn can be passed straight in.
void reap_in_background(int pid) {
    if (pid <= 0) {
        return;
    }
    std::thread([pid] {
        int status = 0;
        // Retries only when a signal interrupts the wait; a reaped child or any other error ends
        // the thread.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}
