/*
 * Drives deflate through a 64 KiB output window and appends the filled part after each call. It
 * stops when a call leaves room over, which means zlib had nothing more to write.
 */
#include "zlib_output.h"

void deflate_piece(z_stream& stream, const char* data, std::size_t size, int flush,
                   std::string& out) {
    std::string piece(std::size_t{64} << 10, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    stream.avail_in = static_cast<uInt>(size);
    do {
        stream.next_out = reinterpret_cast<Bytef*>(piece.data());
        stream.avail_out = static_cast<uInt>(piece.size());
        deflate(&stream, flush);
        out.append(piece.data(), piece.size() - stream.avail_out);
    } while (stream.avail_out == 0);
}

std::string gzip_member(const std::string& data, int level) {
    z_stream stream{};
    // Window bits 31 are 15 plus 16, which selects a gzip header and trailer.
    deflateInit2(&stream, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    deflate_piece(stream, data.data(), data.size(), Z_FINISH, out);
    deflateEnd(&stream);
    return out;
}
