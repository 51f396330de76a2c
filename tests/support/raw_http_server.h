#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"

/// What a RawHttpServer sends on one connection: `pieces` in order, `pause` before every
/// piece but the first, and then either closes the connection or, with `stall`, keeps it
/// open without sending anything more until the client goes or the server stops. With
/// `endless`, the last piece goes again and again, `pause` before each time, until the client
/// goes or the server stops.
struct RawReply {
    std::vector<std::string> pieces;
    std::chrono::milliseconds pause{0};
    bool stall = false;
    bool endless = false;
};

/// A TCP server on 127.0.0.1, on a free port, for replies that no well-behaved server gives
/// (no status line, a body cut short, a stall) and for the bytes of a request exactly as
/// they arrived. On each connection it reads one request (its header block and as many body
/// bytes as its Content-Length says), records those bytes and plays the reply that the
/// responder gives for them. Every connection has a thread of its own; all stop when the
/// server is destroyed, which closes every connection still open. Given a `port`, it
/// listens on that port (port() is 0 when it is in use).
class RawHttpServer {
  public:
    using Responder = std::function<RawReply(const std::string& request)>;

    explicit RawHttpServer(Responder responder, int port = 0);
    /// The same reply on every connection.
    explicit RawHttpServer(RawReply reply, int port = 0);
    RawHttpServer(const RawHttpServer&) = delete;
    RawHttpServer& operator=(const RawHttpServer&) = delete;

    [[nodiscard]] int port() const { return server_.port(); }
    /// "http://127.0.0.1:PORT" followed by `target`.
    [[nodiscard]] std::string url(const std::string& target = "/") const;
    /// The bytes of every request received so far, in the order they were complete.
    [[nodiscard]] std::vector<std::string> requests() const;
    /// How many connections it has accepted so far, complete requests or not.
    [[nodiscard]] std::size_t connections() const;

  private:
    void serve(int connection);

    Responder responder_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    /// Last, so that its threads have stopped before the members above go.
    LoopbackServer server_;
};

/// The reply "HTTP/1.1 200 OK" with `body` and a Content-Length for it, plus `headers`
/// (lines each ending in CR LF).
std::string raw_response(const std::string& body, const std::string& headers = {});
