#pragma once

#include <string>
#include <string_view>

#include "transport_byte_account.h"

/// The header lines of one hop's response as they arrive: the server's header block, its
/// status and Location, and apart from them a proxy's answers to the request for a tunnel.
class ResponseHeaders {
  public:
    /// Counts the lines in `account`, which must outlive it.
    explicit ResponseHeaders(ByteAccount& account) : account_(account) {}

    /// What a line did.
    enum class Taken {
        refused,         ///< past the header ceiling: the transfer should end
        kept,            ///< taken, or dropped as a trailer
        final_complete,  ///< it ended the header block of a response that is no interim one
    };
    /// Takes a header line as the library hands it over (line end included). `tunnel`: the
    /// line is the proxy's answer to the request for a tunnel, kept apart from the server's
    /// response. Once the final response's block is complete, later lines are trailers and
    /// are dropped.
    Taken take_line(std::string_view line, bool tunnel);
    /// A new connection is being made: the proxy's answers on an earlier one are forgotten.
    void new_connection() { tunnel_ = Block(); }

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
    /// it make the header block, and it has no Location (the response's own may be among the
    /// lines lost). False when no final response began.
    bool take_refused_codings();
    /// Makes a proxy's refusal of the tunnel the response, without a Location: a proxy's
    /// answer sends the request nowhere else. False when there is none (an interim answer is
    /// none).
    bool take_tunnel_refusal();
    /// The response is a proxy's refusal of the tunnel, not the server's.
    [[nodiscard]] bool proxy_answer() const { return proxy_answer_; }

    /// Whether any line of the server's response came.
    [[nodiscard]] bool seen() const { return seen_; }
    /// A complete header block of a response that is no interim one.
    [[nodiscard]] bool final_complete() const { return server_.complete && server_.status >= 200; }
    [[nodiscard]] bool complete() const { return server_.complete; }
    [[nodiscard]] const std::string& block() const { return server_.text; }
    [[nodiscard]] long status() const { return server_.status; }
    /// The last Location value of the response.
    [[nodiscard]] const std::string& location() const { return location_; }

  private:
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

    ByteAccount& account_;
    Block server_;  // the latest of the server's responses (an interim one replaced)
    Block tunnel_;  // a proxy's latest answer to CONNECT
    bool seen_ = false;
    bool proxy_answer_ = false;
    std::string location_;
};
