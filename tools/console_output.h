#pragma once

#include <string>
#include <string_view>

/// Converts a command's UTF-8 output to code page 936 as it arrives in chunks: a character
/// split between two chunks is held back until its rest arrives. Zero bytes pass through.
class ConsoleOutput {
  public:
    /// The code page 936 bytes for `chunk` and whatever was held back before it.
    std::string convert(std::string_view chunk);
    /// What is still held back (a truncated character at the very end), converted.
    std::string flush();

  private:
    std::string pending_;
};
