#pragma once

#include <array>
#include <cstddef>

#include "transport_limits.h"

/// What one response has cost so far, each count against its ceiling: the bytes as they came
/// off the connection (header, chunk framing, extensions and trailers included; over TLS each
/// record whole), the TLS handshake messages, the header lines, what each decoding layer
/// produced and what the blocks it made nothing of cost, what reading the blocks of the codings
/// beneath the first cost in all, and the body bytes made ready to read. However a server
/// shapes its reply, each byte that the transport handles is counted in one of them.
class ByteAccount {
  public:
    /// Bytes of the stream that the connection carries, as the library reads them. Over TLS
    /// the records that carry them are counted instead.
    void add_received(std::size_t bytes) {
        if (!tls_) {
            received_ += bytes;
        }
    }
    /// A TLS record as it came off the connection, its header, padding and tag included: from
    /// the first one on, the records are what the connection brings, not what they decrypt to.
    void add_tls_record(std::size_t bytes) {
        received_ += bytes;
        tls_ = true;
    }
    /// A TLS handshake message read, the handshake's own and those after it.
    void add_handshake_message() { ++handshake_messages_; }
    /// The connection is new: it carries a plain stream until a TLS record of it comes.
    void new_connection() { tls_ = false; }
    /// Header lines, interim responses and a proxy's answers included, however they came.
    void add_header(std::size_t bytes) { header_ += bytes; }
    /// `layer`: 0 for the coding undone first.
    void add_layer_output(std::size_t layer, std::size_t bytes) { layers_.at(layer) += bytes; }
    /// What a block that `layer` read and made nothing of costs (transport_limits: block
    /// costs).
    void add_empty_block_cost(std::size_t layer, std::size_t cost) {
        empty_block_cost_.at(layer) += cost;
    }
    /// What reading a block, or starting a stream or gzip member, costs `layer`: counted for
    /// the codings beneath the first only (transport_limits: block costs).
    void add_block_cost(std::size_t layer, std::size_t cost) {
        if (layer > 0) {
            block_cost_ += cost;
        }
    }
    void add_body(std::size_t bytes) { body_ += bytes; }
    /// The body bytes made ready to read so far.
    [[nodiscard]] std::size_t body() const { return body_; }

    [[nodiscard]] bool header_within() const {
        return header_ <= transport_limits::max_header_bytes;
    }
    /// Whether every count is within its ceiling.
    [[nodiscard]] bool within() const {
        return header_within() && received_ <= transport_limits::max_received_bytes &&
               handshake_messages_ <=
                   transport_limits::free_handshake_messages +
                       received_ / transport_limits::bytes_per_handshake_message &&
               body_ <= transport_limits::max_body_bytes && layers_within() &&
               block_cost_ <= transport_limits::free_block_cost +
                                  received_ * transport_limits::block_cost_per_received_byte;
    }

  private:
    [[nodiscard]] bool layers_within() const {
        for (std::size_t layer = 0; layer < layers_.size(); ++layer) {
            const std::size_t produced = layers_[layer];
            if (produced > transport_limits::max_body_bytes ||
                empty_block_cost_[layer] >
                    transport_limits::free_empty_block_cost +
                        produced / transport_limits::bytes_per_empty_block_cost) {
                return false;
            }
        }
        return true;
    }

    std::size_t received_ = 0;
    bool tls_ = false;
    std::size_t handshake_messages_ = 0;
    std::size_t header_ = 0;
    std::array<std::size_t, transport_limits::max_codings> layers_{};
    std::array<std::size_t, transport_limits::max_codings> empty_block_cost_{};
    std::size_t block_cost_ = 0;
    std::size_t body_ = 0;
};
