#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "transport_limits.h"

/// What one response has cost so far, each count against its ceiling: the bytes as they came
/// off the connection (header, chunk framing, extensions and trailers included), the header
/// lines, what each decoding layer produced, and the body bytes made ready to read. However a
/// server shapes its reply, each byte that the transport handles is counted in one of them.
class ByteAccount {
  public:
    void add_received(std::size_t bytes) { received_ += bytes; }
    /// Header lines, interim responses and a proxy's answers included, however they came.
    void add_header(std::size_t bytes) { header_ += bytes; }
    /// `layer`: 0 for the coding undone first.
    void add_layer_output(std::size_t layer, std::size_t bytes) { layers_.at(layer) += bytes; }
    void add_body(std::size_t bytes) { body_ += bytes; }

    [[nodiscard]] bool header_within() const {
        return header_ <= transport_limits::max_header_bytes;
    }
    /// Whether every count is within its ceiling.
    [[nodiscard]] bool within() const {
        return header_within() && received_ <= transport_limits::max_received_bytes &&
               body_ <= transport_limits::max_body_bytes &&
               std::ranges::all_of(layers_, [](std::size_t produced) {
                   return produced <= transport_limits::max_body_bytes;
               });
    }

  private:
    std::size_t received_ = 0;
    std::size_t header_ = 0;
    std::array<std::size_t, transport_limits::max_codings> layers_{};
    std::size_t body_ = 0;
};
