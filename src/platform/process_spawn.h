#pragma once

#include <string>
#include <vector>

/// How a spawned process stands towards the program's terminal session.
enum class SpawnDetach {
    none,           ///< stays in the caller's process group and session
    process_group,  ///< a process group of its own, in the program's session
    session,        ///< a session of its own, cut off from the program's terminal
};

/// A stream argument of spawn_process: the child shares the caller's own stream.
inline constexpr int inherit_stream = -2;

/// Starts `argv` (UTF-8, argv[0] a path or a name looked up on PATH) without a shell in
/// `directory` (empty: the current one), with `input`, `output` and `error` as its standard
/// streams (-1: /dev/null; inherit_stream: the caller's own) and no other descriptor, whether
/// close-on-exec or not. Signal dispositions and the signal mask are reset to the defaults,
/// so the child does not inherit the program's ignored SIGPIPE.
/// Returns the process id, 0 when it could not start.
int spawn_process(const std::vector<std::string>& argv, const std::string& directory, int input,
                  int output, int error, SpawnDetach detach);

/// Collects the exit status of `pid` on a background thread, so that a program started
/// without waiting never lingers as a zombie.
void reap_in_background(int pid);
