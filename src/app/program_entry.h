#pragma once

/// The program: starts the runtime and the globals, loads MainWindow and handles events
/// until no window is left. Returns 0; end_runtime then runs the end routines.
int program_entry(int& argc, char** argv);
