/*
 * Runs an accept thread that hands each connection to serve_ on its own thread, and uses a
 * self-pipe to signal shutdown. stop() writes one byte to stop_write_, and every wait here polls
 * stop_read_ as well as its own descriptor, so blocked serve threads wake up and return. stop()
 * joins the acceptor before it takes connections_ under mutex_, so no thread is added after the
 * swap, and then it joins each connection thread. The byte is never read, so every later wait
 * returns at once too.
 */
#include "loopback_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <utility>

#include "socket_helpers.h"

// If the pipe or the listener cannot be made, the constructor returns early: port_ stays 0, no
// acceptor starts, and stop() only sets stopping_.
LoopbackServer::LoopbackServer(int port, Serve serve) : serve_(std::move(serve)) {
    std::array<int, 2> stop_pipe{-1, -1};
    if (pipe2(stop_pipe.data(), O_CLOEXEC) != 0) {
        return;
    }
    stop_read_ = UniqueDescriptor(stop_pipe[0]);
    stop_write_ = UniqueDescriptor(stop_pipe[1]);
    listener_ = listen_loopback(port);
    if (!listener_.is_open()) {
        return;
    }
    port_ = local_port(listener_.get());
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::stop() {
    // exchange lets only the first call do the work, whether the owner or the destructor makes it.
    if (stopping_.exchange(true)) {
        return;
    }
    if (stop_write_.is_open()) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(stop_write_.get(), &byte, 1);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        // The list is swapped out under the lock and joined outside it, so a serve thread that
        // calls connections() cannot deadlock against the join; it also explains why connections()
        // reads 0 after a stop.
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        connection.join();
    }
}

std::size_t LoopbackServer::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_.size();
}

int LoopbackServer::wait_readable(std::initializer_list<int> fds) const {
    std::vector<pollfd> polled;
    polled.reserve(fds.size() + 1);
    for (const int fd : fds) {
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    // The stop pipe goes last, so polled.back() always refers to it.
    polled.push_back(pollfd{stop_read_.get(), POLLIN, 0});
    while (!stopping_) {
        // A timeout of -1 waits without limit; a poll that fails returns no ready entry and simply
        // repeats while not stopping.
        if (poll(polled.data(), polled.size(), -1) > 0) {
            // The stop wins: even if a connection is readable in the same poll, -1 is returned.
            if (stopping_ || polled.back().revents != 0) {
                return -1;
            }
            // Returns the first ready descriptor in the order of `fds`. Any revents counts, so
            // POLLHUP from a closed peer wakes the wait just as data does.
            for (const pollfd& p : polled) {
                if (p.revents != 0) {
                    return p.fd;
                }
            }
        }
    }
    return -1;
}

bool LoopbackServer::pause(std::chrono::milliseconds duration) const {
    pollfd stop{stop_read_.get(), POLLIN, 0};
    // Only a timeout gives true: a readable stop pipe makes poll return 1, and a poll error makes
    // it return -1. For example, pause(100ms) returns true after 100 ms unless stop() writes
    // first.
    return poll(&stop, 1, static_cast<int>(duration.count())) == 0;
}

bool LoopbackServer::send_while_running(int fd, const std::string& data) const {
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{stop_read_.get(), POLLIN, 0}};
        if (stopping_ || poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) {
            return false;
        }
        const ssize_t n =
            send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        // EAGAIN counts as zero bytes sent, and the loop polls for room again.
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

void LoopbackServer::accept_loop() {
    // The int overload is false once the server stops, which ends the loop.
    while (wait_readable(listener_.get())) {
        UniqueDescriptor connection(accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        // A failed accept is skipped, and the loop waits again.
        if (!connection.is_open()) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        // The descriptor moves into the lambda, so each connection lives as long as its own
        // thread's function object.
        connections_.emplace_back(
            [this, connection = std::move(connection)] { serve_(connection.get()); });
    }
}
