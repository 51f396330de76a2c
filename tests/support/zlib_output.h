#pragma once

#include <zlib.h>

#include <cstddef>
#include <string>

// What a server writing through zlib sends, for the tests and benchmarks of decoding.

/// Hands `size` bytes at `data` to `stream` with `flush` and appends to `out` all that zlib
/// writes for them, as a server writing its reply a piece at a time does.
void deflate_piece(z_stream& stream, const char* data, std::size_t size, int flush,
                   std::string& out);
/// `data` as one gzip member, at `level`, in one go.
std::string gzip_member(const std::string& data, int level = 6);
