#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "transport_limits.h"

/// A buffer of one piece (transport_limits::piece_bytes), allocated once and never filled in
/// advance, so that a round that produces little costs little: bytes are added at its end
/// and taken from its front.
class Piece {
  public:
    Piece() : data_(std::make_unique_for_overwrite<char[]>(transport_limits::piece_bytes)) {}

    /// The bytes added and not yet taken.
    [[nodiscard]] std::string_view waiting() const { return {data_.get() + begin_, end_ - begin_}; }
    void take(std::size_t count) { begin_ += count; }
    /// Where the next bytes go, and how many fit.
    [[nodiscard]] char* space() { return data_.get() + end_; }
    [[nodiscard]] std::size_t room() const { return transport_limits::piece_bytes - end_; }
    void add(std::size_t count) { end_ += count; }
    void clear() { begin_ = end_ = 0; }
    /// Moves the bytes waiting to the front, making all the room there is.
    void compact() {
        std::memmove(data_.get(), data_.get() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};
