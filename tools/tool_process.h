#pragma once

#include <string>
#include <vector>

/// A descriptor argument of spawn_program: the child shares the tool's own stream.
inline constexpr int inherit_stream = -1;

/// Starts `argv` (argv[0] a path, or a name looked up on PATH) without a shell, with
/// `input`, `output` and `error` as its standard streams. With `own_group` it runs in a
/// process group of its own, so that signals meant for the tool's group (a terminal's
/// Ctrl-C or hang-up) reach it only through the tool. Signal dispositions and mask are
/// reset to the defaults. Returns the process id, or 0 when it could not start.
int spawn_program(const std::vector<std::string>& argv, int input, int output, int error,
                  bool own_group);

/// The directory of the running executable; empty when it cannot be read.
std::string own_directory();

/// `name` in the tool's own directory when an executable is there, else `name` itself
/// (for a PATH search).
std::string beside_or_on_path(const std::string& name);
