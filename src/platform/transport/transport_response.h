#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "transport_decoding.h"

/// What arrives of one hop's response: its header block, status and Location, and the body
/// bytes waiting to be read. The body is held only a little ahead of its reader: once that
/// much waits, the collector asks for the transfer to pause until the reader has caught up.
class ResponseCollector {
  public:
    ResponseCollector();
    ~ResponseCollector();
    ResponseCollector(const ResponseCollector&) = delete;
    ResponseCollector& operator=(const ResponseCollector&) = delete;

    /// Forgets the response of an earlier hop.
    void reset();

    /// Takes a header line as the library hands it over (line end included). `tunnel`: the
    /// line is the proxy's answer to the request for a tunnel, kept apart from the server's
    /// response. Once the final response's block is complete, later lines are trailers and
    /// are dropped. False once the header lines pass what any real response sends.
    bool take_header_line(std::string_view line, bool tunnel);
    /// A new connection is being made: the proxy's answers on an earlier one are forgotten.
    void new_connection() { tunnel_ = Block(); }
    /// Counts bytes as they came off the connection; once past their ceiling, the body is
    /// broken (body_broken()).
    void count_received(std::size_t bytes);
    /// Takes body bytes as the library delivers them. False, and nothing taken, when enough
    /// is waiting already: the transfer should pause and deliver them again later.
    bool take_body(std::string_view data);
    /// Whether a paused transfer may deliver again.
    [[nodiscard]] bool wants_body() const;

    /// Undoes what it can of the body waiting, and of what the decoder still holds; true
    /// when bytes are ready to read or the body cannot be read on. `all_delivered`: the transfer
    /// has ended, so a coded body that has not come to its end by now never will, and is broken.
    bool body_ready(bool all_delivered);
    /// The decoded bytes ready to read.
    [[nodiscard]] std::size_t available() const;
    /// Moves up to `size` ready bytes into `buffer`; the number moved.
    std::size_t read(char* buffer, std::size_t size);
    /// The body turned out not to be readable: in an unknown coding, broken, or past a
    /// ceiling. Nothing more of it need be delivered.
    [[nodiscard]] bool body_broken() const { return broken_; }

    /// The proxy's answer to the request for a tunnel so far.
    enum class TunnelAnswer {
        pending,  ///< no complete answer yet
        interim,  ///< a complete 1xx answer; the real one follows it
        granted,  ///< 2xx
        refused,  ///< a complete answer of any other status
    };
    [[nodiscard]] TunnelAnswer tunnel_answer() const;

    /// Makes the server's response, cut off at a Transfer-Encoding line that the library
    /// refused (more codings than it takes), the final response: the lines that came before
    /// it make the header block, its body cannot be read, and it has no Location (the
    /// response's own may be among the lines lost). False when no final response began.
    bool take_refused_codings();

    /// Makes a proxy's refusal of the tunnel (a complete answer that is no 2xx) the
    /// response, without a Location: a proxy's answer sends the request nowhere else. False
    /// when there is none.
    bool take_tunnel_refusal();
    /// The response is a proxy's refusal of the tunnel, not the server's.
    [[nodiscard]] bool proxy_answer() const { return proxy_answer_; }

    /// Whether any line of the server's response came.
    [[nodiscard]] bool header_seen() const { return header_seen_; }
    /// A complete header block of a response that is no interim one.
    [[nodiscard]] bool final_headers() const { return server_.complete && server_.status >= 200; }
    [[nodiscard]] bool header_complete() const { return server_.complete; }
    [[nodiscard]] const std::string& header_block() const { return server_.text; }
    [[nodiscard]] long status() const { return server_.status; }
    /// The last Location value of the response.
    [[nodiscard]] const std::string& location() const { return location_; }

  private:
    [[nodiscard]] bool coded() const { return decoding_ != nullptr && !decoding_->none(); }

    /// One response's header block, from its status line on.
    struct Block {
        std::string text;
        bool complete = false;  ///< its empty line came
        long status = 0;
    };
    /// Starts a block anew at a status line, or adds a line to it until its empty line.
    /// False when the line belongs to no block: it comes after the empty line, or after a
    /// complete final block (a trailer of a chunked body, whatever it looks like).
    static bool add_line(Block& block, std::string_view line);

    Block server_;  // the latest of the server's responses (an interim one replaced)
    Block tunnel_;  // a proxy's latest answer to CONNECT
    std::size_t header_bytes_ = 0;
    bool header_seen_ = false;
    bool proxy_answer_ = false;
    std::string location_;

    std::unique_ptr<TransferDecoding> decoding_;
    std::string coded_;  // as delivered, not yet decoded
    std::size_t coded_at_ = 0;
    Piece ready_;  // decoded, not yet read
    ByteAccount account_;
    bool body_seen_ = false;
    bool broken_ = false;
};
