#pragma once

#include <array>
#include <cstddef>

#include "transport_limits.h"

/// What one response has cost so far, each count against its ceiling: the bytes as they came
/// off the connection (header, chunk framing, extensions and trailers included), what each
/// decoding layer produced, and the body bytes made ready to read. However a server shapes
/// its reply, each byte that the transport handles is counted in one of them.
class ByteAccount {
  public:
    void add_received(std::size_t bytes) { received_ += bytes; }
    /// `layer`: 0 for the coding undone first.
    void add_layer_output(std::size_t layer, std::size_t bytes) { layers_.at(layer) += bytes; }
    void add_body(std::size_t bytes) { body_ += bytes; }
    /// Whether every count is within its ceiling.
    [[nodiscard]] bool within() const {
        if (received_ > transport_limits::max_received_bytes ||
            body_ > transport_limits::max_body_bytes) {
            return false;
        }
        for (const std::size_t produced : layers_) {
            if (produced > transport_limits::max_body_bytes) {
                return false;
            }
        }
        return true;
    }

  private:
    std::size_t received_ = 0;
    std::array<std::size_t, transport_limits::max_codings> layers_{};
    std::size_t body_ = 0;
};
