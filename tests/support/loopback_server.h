#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "unique_descriptor.h"

/// A listener on 127.0.0.1 that hands every connection it accepts to `serve` on a thread of
/// its own, for the test servers built on it. stop() (or destruction) wakes every wait below,
/// joins the threads and closes the connections; `serve` must return soon after a wait
/// reports the stop. An owner that `serve` refers to declares its LoopbackServer last, so
/// that the threads are gone before the members they use.
class LoopbackServer {
  public:
    using Serve = std::function<void(int connection)>;

    /// Listens at `port` (a free one for 0); port() is 0 when it cannot.
    LoopbackServer(int port, Serve serve);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /// How many connections it has accepted so far (0 again once stopped).
    [[nodiscard]] std::size_t connections() const;
    [[nodiscard]] bool stopping() const { return stopping_; }
    void stop();

    /// Waits until one of `fds` is readable (or its peer closed it) or the server stops: the
    /// readable one, or -1 once it stops.
    [[nodiscard]] int wait_readable(std::initializer_list<int> fds) const;
    /// Waits until `fd` is readable or the server stops; false once it stops.
    [[nodiscard]] bool wait_readable(int fd) const { return wait_readable({fd}) == fd; }
    /// Waits `duration` unless the server stops first; false when it stops.
    [[nodiscard]] bool pause(std::chrono::milliseconds duration) const;
    /// Sends all of `data`, waiting as long as the peer takes to read it unless the server
    /// stops; false when not all of it went.
    [[nodiscard]] bool send_while_running(int fd, const std::string& data) const;

  private:
    void accept_loop();

    Serve serve_;
    UniqueDescriptor listener_;
    UniqueDescriptor stop_read_;
    UniqueDescriptor stop_write_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};
