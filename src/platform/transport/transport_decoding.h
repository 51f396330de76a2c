#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "transport_byte_account.h"
#include "transport_piece.h"

/// The transfer codings of a response body other than chunked (which the library undoes),
/// undone here a piece at a time as the body is read: however far a body inflates, what is
/// held is one piece per coding, and what each coding produces is counted against its
/// ceiling, as are the blocks it reads that make nothing against what it produced, and the
/// blocks and members of the codings beneath the first against the bytes received
/// (transport_limits: block costs). gzip (x-gzip) is
/// undone as a series of members, deflate with or without its zlib
/// wrapper, at most five codings; a body in any other coding, or in more, cannot be read.
class TransferDecoding {
  public:
    /// The Transfer-Encoding values of a response, in the order they came.
    explicit TransferDecoding(const std::vector<std::string_view>& values);
    ~TransferDecoding();
    TransferDecoding(const TransferDecoding&) = delete;
    TransferDecoding& operator=(const TransferDecoding&) = delete;

    /// Nothing to undo: the body is as the library delivers it.
    [[nodiscard]] bool none() const;
    /// Adds decoded bytes to `output` until it has no room, taking coded bytes from `input`
    /// from `taken` on (and moving `taken` past them), and counts what each layer produces
    /// and what its blocks cost in `account`. Less only at the end of a step (step_spent()), or
    /// when every byte taken is decoded as far as it goes: the input ran short, and no layer
    /// holds anything more. False when the body is in a coding not
    /// undone here, is not a valid stream, goes on after a stream's end with bytes that start
    /// no further gzip member, or a count of `account` has passed its ceiling. Not for a body
    /// with nothing to undo (none()).
    bool decode(std::string_view input, std::size_t& taken, Piece& output, ByteAccount& account);
    /// Whether every coding's stream has come to its end, its trailer checked, and every
    /// byte decoded has been handed on.
    [[nodiscard]] bool complete() const;
    /// Whether the last decode() stopped at the end of its step, with more to decode: a
    /// step takes at most a piece of each layer's input, however little it makes of it.
    [[nodiscard]] bool step_spent() const;

  private:
    struct Layer;
    bool produce(std::size_t index, std::string_view input, std::size_t& taken, Piece& output,
                 ByteAccount& account);

    bool unknown_ = false;
    bool step_spent_ = false;
    std::vector<std::unique_ptr<Layer>> layers_;  // the last coding applied comes first
};
