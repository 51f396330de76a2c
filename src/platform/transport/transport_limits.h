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
/// TLS handshake messages that one response may bring: a handshake's own (about ten), the few
/// session tickets that a server sends after it, and a KeyUpdate now and then (real servers
/// send one after millions of records) fit in
/// `free_handshake_messages`, and one more comes with each `bytes_per_handshake_message` off
/// the connection. A peer that sends them between body bytes without end, each costing far
/// more to read than its bytes, is refused long before it costs much.
inline constexpr std::size_t free_handshake_messages = 64;
inline constexpr std::size_t bytes_per_handshake_message = std::size_t{1} << 20;
/// Reading a deflate block costs something besides its bytes. It is counted in units of what
/// a stored or fixed block of next to nothing costs (some 30 to 45 ns); a dynamic-Huffman
/// block, which builds its code tables first, costs `dynamic_block_cost` units (one with the
/// largest tables some 3.3 us, 52 ns a unit).
inline constexpr std::size_t dynamic_block_cost = 64;
/// A stream that costs more to read than it brings is made of blocks that make nothing. Each
/// such block costs its layer one unit, a dynamic one `dynamic_block_cost`; a stored or fixed
/// one costs nothing right after a block that made bytes, where a flush leaves it as its mark
/// (zlib leaves at most one there, whatever the flush), nor as the last block of a stream, so
/// that empty gzip members cost only what their bytes cost. A layer may spend
/// `free_empty_block_cost` units whatever it makes, and one more for each
/// `bytes_per_empty_block_cost` it has produced.
inline constexpr std::size_t free_empty_block_cost = std::size_t{64} << 10;
inline constexpr std::size_t bytes_per_empty_block_cost = 16;
/// The blocks of a coding beneath the first cost their units against the bytes that came off
/// the connection: `free_block_cost` in all, and `block_cost_per_received_byte` more for each
/// byte received. Each stream or gzip member there costs `stream_cost` units besides its
/// blocks, for its header and trailer (an empty member some 80 ns in all). The first coding's
/// blocks are not counted: the bytes that carry them pay for them, and real zlib output can
/// take over 4 units a byte (a dynamic block for every 14 bytes of a flushed Huffman-only
/// stream, some 50 ms a MiB). Beneath it, bytes cost the server nothing to send, so that a
/// reply buys some 50 ms of reading blocks and some 50 ms more for each MiB that comes,
/// however many bytes those blocks make: about what the costliest single coding that zlib
/// writes costs. No real server stacks two codings, so no real reply comes near it.
inline constexpr std::size_t free_block_cost = std::size_t{1} << 20;
inline constexpr std::size_t block_cost_per_received_byte = 1;
inline constexpr std::size_t stream_cost = 1;
/// Transfer codings beyond any sane server's; each one holds a piece of its own.
inline constexpr std::size_t max_codings = 5;

}  // namespace transport_limits
