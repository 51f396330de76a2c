#pragma once

#include "text.h"

/// The executable that a program name stands for. A name with a "/" is a path and stays as
/// it is. Otherwise, without a trailing ".exe" (any case), the executable of that name in
/// the program's own directory, else the first on PATH; the name itself when neither has
/// it (so that starting it fails).
Text resolve_program(const Text& name);

/// Starts a program from `command_line` (split by the Windows rules, its program found by
/// resolve_program) and does not wait for it. A batch file (".bat", any case) runs in the
/// console host ("cmd.exe" /c), in a terminal window of its own (x-terminal-emulator, else
/// xterm) when a display exists and `show_mode` is not 0, and detached from any terminal
/// otherwise. Other programs run detached, their standard streams on /dev/null. True
/// when the program (or the terminal) started.
bool run_program(const Text& command_line, int show_mode = 1);
/// run_program, giving the id of the process it started (the terminal, for a batch file
/// shown in one), 0 when nothing started. What the program runs descends from it.
int start_program(const Text& command_line, int show_mode = 1);
/// True when the shell can be handed `command_line` as one command: its UTF-8 form, as one
/// argument of the shell, within the system's limit on an argument's length. A longer one
/// cannot start at all.
bool fits_one_shell_command(const Text& command_line);
