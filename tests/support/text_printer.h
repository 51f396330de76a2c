#pragma once

#include <ostream>

#include "text.h"

/// Lets GoogleTest show a Text or Bytes in a failure: printable ASCII as it is, every other
/// byte as \xHH, so that code page 936 bytes stay readable on a UTF-8 terminal.
void PrintTo(const Text& text, std::ostream* out);
void PrintTo(const Bytes& bytes, std::ostream* out);
