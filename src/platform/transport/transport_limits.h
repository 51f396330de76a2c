#pragma once

#include <cstddef>

/// The ceilings of one response and the size of the pieces it is handled in, shared by the
/// transport and its caller.
namespace transport_limits {

/// The most of a body that is kept, and the most that any one decoding layer may produce:
/// far beyond any page, and what a server that sends without end runs into.
inline constexpr std::size_t max_body_bytes = std::size_t{256} << 20;
/// The most bytes that may come off the connection for one response: the body's ceiling,
/// and a sixteenth more for its header, chunk framing and trailers.
inline constexpr std::size_t max_received_bytes = max_body_bytes + max_body_bytes / 16;
/// Header bytes that one response may send, interim responses and a proxy's answers
/// included. Far beyond any real response; it stops a server that sends lines without end.
inline constexpr std::size_t max_header_bytes = std::size_t{1} << 20;
/// What one read of the network brings: the library's read buffer, the body held ahead of
/// the reader before the transfer pauses, what each decoding layer holds, and the most that
/// one layer takes in one step of decoding.
inline constexpr std::size_t piece_bytes = std::size_t{256} << 10;
/// The slowest a transfer may bring bytes, on average over a whole time-out.
inline constexpr long min_bytes_per_second = 1024;
/// Dynamic-Huffman blocks are what costs most to decode: each builds its tables, however
/// little it holds. A decoding layer may read this many of them whatever they make, and one
/// more for each `bytes_per_dynamic_block` it has produced; any encoder's blocks make far
/// more, while a stream of blocks that make nothing is broken long before it costs much.
inline constexpr std::size_t free_dynamic_blocks = 4096;
inline constexpr std::size_t bytes_per_dynamic_block = 256;
/// Transfer codings beyond any sane server's; each one holds a piece of its own.
inline constexpr std::size_t max_codings = 5;

}  // namespace transport_limits
