#pragma once

#include <string>

/// The directory of the running executable; empty when it cannot be read.
std::string own_directory();

/// `name` in the tool's own directory when an executable is there, else `name` itself
/// (for a PATH search).
std::string beside_or_on_path(const std::string& name);
