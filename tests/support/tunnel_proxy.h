#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "loopback_server.h"

/// How a TunnelProxy answers each CONNECT.
struct TunnelScript {
    /// Where a granted tunnel leads, whatever host the CONNECT names: 127.0.0.1 at this port.
    int target_port = 0;
    /// When not empty, every CONNECT is answered with these bytes instead of a tunnel, and
    /// then with `repeated` over and over (when not empty), `pause` before each time, until
    /// the client goes or the proxy stops.
    std::string refusal;
    std::string repeated;
    /// Asked before a client's bytes on tunnel number `tunnel` (0 for the first) are relayed:
    /// true closes that tunnel, both ways, instead. Optional.
    std::function<bool(std::size_t tunnel)> breaks;
    std::chrono::milliseconds pause{0};
};

/// A forward proxy for tunnels only, on 127.0.0.1 at a free port, for answers that no
/// well-behaved proxy gives (a refusal without end) and tunnels that die when a test says.
/// A granted CONNECT is answered "200 Connection established" and relayed byte for byte. Every
/// connection has a thread of its own; all stop when the proxy is destroyed.
class TunnelProxy {
  public:
    explicit TunnelProxy(TunnelScript script);
    TunnelProxy(const TunnelProxy&) = delete;
    TunnelProxy& operator=(const TunnelProxy&) = delete;

    /// "127.0.0.1:PORT".
    [[nodiscard]] std::string address() const {
        return "127.0.0.1:" + std::to_string(server_.port());
    }
    /// The CONNECT requests received so far, in order.
    [[nodiscard]] std::vector<std::string> requests() const;
    /// Closes every connection and ends the endless answers now.
    void stop() { server_.stop(); }

  private:
    void serve(int client);
    void relay(int client, std::size_t tunnel);

    TunnelScript script_;
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    /// Last, so that its threads have stopped before the members above go.
    LoopbackServer server_;
};
