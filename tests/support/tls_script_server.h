#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "loopback_server.h"

class TestCertificates;
struct ssl_st;
struct ssl_ctx_st;

/// One connection of a TlsScriptServer, its handshake made and its request read, on which the
/// test's script writes the reply record by record. Each call sends what it made at once.
/// Every call is false once the client has gone or the server stops.
class TlsScriptConnection {
  public:
    /// `data` in records of at most 16 KiB each; one record for a short `data`.
    bool send(std::string_view data);
    /// Pads each record sent from now on to a multiple of `block` bytes (at most 16 KiB).
    void pad_records(std::size_t block);
    /// `count` KeyUpdates that ask for none in return, sent together.
    bool key_updates(int count = 1);
    /// A NewSessionTicket.
    bool session_ticket();
    /// The bytes sent on this connection so far, the handshake's included.
    [[nodiscard]] std::uint64_t sent() const { return sent_; }

  private:
    friend class TlsScriptServer;
    TlsScriptConnection(const LoopbackServer& server, int fd, ssl_st* ssl,
                        std::atomic<std::uint64_t>& wire);
    /// Sends what the TLS library has written so far.
    bool flush();
    /// Waits for bytes from the client and hands them to the TLS library.
    bool fill();
    /// Runs `step` (a TLS call) until it no longer waits for the client; false when it fails.
    bool complete(const std::function<int()>& step);

    const LoopbackServer& server_;
    int fd_;
    ssl_st* ssl_;
    std::atomic<std::uint64_t>& wire_;
    std::uint64_t sent_ = 0;
};

/// An HTTPS server on 127.0.0.1, on a free port, whose replies a test writes as TLS records
/// (TLS 1.3, with the server certificate of the test certificates): padded records, messages
/// of the protocol between body bytes, whatever no ordinary server sends. On each connection
/// it makes the handshake (and sends the usual two session tickets), reads one request without
/// a body and runs the script on it; then it closes the connection. It counts every byte that
/// it sends on the wire.
class TlsScriptServer {
  public:
    using Script = std::function<void(const std::string& request, TlsScriptConnection& reply)>;

    TlsScriptServer(const TestCertificates& certificates, Script script);
    TlsScriptServer(const TlsScriptServer&) = delete;
    TlsScriptServer& operator=(const TlsScriptServer&) = delete;

    /// "https://127.0.0.1:PORT" followed by `target`.
    [[nodiscard]] std::string url(const std::string& target = "/") const;
    /// The bytes sent on every connection so far, each record whole.
    [[nodiscard]] std::uint64_t wire_bytes() const { return wire_; }

  private:
    void serve(int fd);

    Script script_;
    std::unique_ptr<ssl_ctx_st, void (*)(ssl_ctx_st*)> context_;
    std::atomic<std::uint64_t> wire_{0};
    /// Last, so that its threads have stopped before the members above go.
    LoopbackServer server_;
};
