#pragma once

#include <string>
#include <vector>

/// The argument list (program first) of the first running process that has `argument`
/// among its arguments after the program, and its id in `pid`; empty when there is none.
std::vector<std::string> arguments_of_process_with(const std::string& argument, int& pid);
