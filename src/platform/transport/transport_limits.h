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
/// Reading a deflate block costs something however little it holds, and a dynamic-Huffman
/// block, which builds its code tables, costs a hundred times a stored or fixed one. A block
/// that ends no stream costs one unit, a dynamic one `dynamic_block_cost`; a decoding layer
/// may spend `free_block_cost` units whatever it makes, and one more for each
/// `bytes_per_block_cost` it has produced. Any encoder's blocks, a flush after every few
/// dozen bytes included, make far more; a stream of blocks that make next to nothing is
/// broken long before it costs much. The one block of each gzip member costs nothing unless
/// it is dynamic, so that empty members cost only what their bytes cost.
inline constexpr std::size_t dynamic_block_cost = 16;
inline constexpr std::size_t free_block_cost = std::size_t{64} << 10;
inline constexpr std::size_t bytes_per_block_cost = 16;
/// Transfer codings beyond any sane server's; each one holds a piece of its own.
inline constexpr std::size_t max_codings = 5;

}  // namespace transport_limits
