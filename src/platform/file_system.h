#pragma once

#include <chrono>
#include <cstdint>

#include "text.h"

/// What file_attributes gives for a path that does not exist or cannot be examined.
inline constexpr std::uint32_t invalid_file_attributes = 0xFFFFFFFF;
/// The directory bit of file_attributes.
inline constexpr std::uint32_t file_attribute_directory = 16;
/// The bit file_attributes gives for anything that is not a directory.
inline constexpr std::uint32_t file_attribute_normal = 128;

/// The attributes of the file or directory at `path`: file_attribute_directory or
/// file_attribute_normal, or invalid_file_attributes when there is nothing there.
std::uint32_t file_attributes(const Text& path);

/// Writes `data` as the whole content of the file at `path`, creating it or replacing it
/// whole. False when it could not be written completely; the file is then as it was.
bool write_file(const Text& path, const Bytes& data);

/// An exclusive lock on a directory, held for this object's life, that every process
/// locking the same directory this way respects: what one process writes there and then
/// starts is not changed by another before it has been used. Waits up to `limit` for a
/// holder to let go, and goes on without the lock after that (or when the directory cannot
/// be opened): a holder that hangs must not stop every later start.
class DirectoryLock {
  public:
    DirectoryLock(const Text& directory, std::chrono::milliseconds limit);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

  private:
    int descriptor_ = -1;
};
