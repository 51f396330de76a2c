#pragma once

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
/// whole. False when it could not be written completely.
bool write_file(const Text& path, const Bytes& data);
