#pragma once

#include "text.h"

/// The directory of the running executable, without a trailing separator.
Text run_directory();
/// The running executable's file name, without directory.
Text executable_name();
/// The process's current directory; empty when it cannot be read.
Text current_directory();
/// True when `directory` became the current directory.
bool set_current_directory(const Text& directory);
