#include "tunnel_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <utility>

namespace {

bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

int connect_to(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

TunnelProxy::TunnelProxy(TunnelScript script) : script_(std::move(script)) {
    if (pipe(stop_pipe_) != 0) {
        return;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener_, generic, size) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, generic, &size) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

TunnelProxy::~TunnelProxy() {
    stop();
    for (const int fd : {listener_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

void TunnelProxy::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    if (stop_pipe_[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = write(stop_pipe_[1], &byte, 1);
    }
    if (acceptor_.joinable()) {
        acceptor_.join();
    }
    std::vector<std::thread> connections;
    {
        const std::lock_guard lock(mutex_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        connection.join();
    }
}

std::vector<std::string> TunnelProxy::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

int TunnelProxy::wait_readable(const std::vector<int>& fds) const {
    std::vector<pollfd> polled;
    polled.reserve(fds.size() + 1);
    for (const int fd : fds) {
        polled.push_back(pollfd{fd, POLLIN, 0});
    }
    polled.push_back(pollfd{stop_pipe_[0], POLLIN, 0});
    while (!stopping_) {
        if (poll(polled.data(), polled.size(), -1) > 0) {
            if (stopping_ || polled.back().revents != 0) {
                return -1;
            }
            for (const pollfd& p : polled) {
                if (p.revents != 0) {
                    return p.fd;
                }
            }
        }
    }
    return -1;
}

void TunnelProxy::accept_loop() {
    while (wait_readable({listener_}) == listener_) {
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client] { serve(client); });
    }
}

void TunnelProxy::serve(int client) {
    std::string request;
    std::array<char, 4096> buffer{};
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n =
            wait_readable({client}) == client ? recv(client, buffer.data(), buffer.size(), 0) : 0;
        if (n <= 0) {
            close(client);
            return;
        }
        request.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::size_t tunnel = 0;
    {
        const std::lock_guard lock(mutex_);
        tunnel = requests_.size();
        requests_.push_back(request);
    }
    if (!script_.refusal.empty()) {
        bool sending = send_while_running(client, script_.refusal);
        while (sending && !script_.repeated.empty()) {
            sending = send_while_running(client, script_.repeated);
        }
    } else {
        relay(client, tunnel);
    }
    close(client);
}

bool TunnelProxy::send_while_running(int fd, const std::string& data) const {
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{stop_pipe_[0], POLLIN, 0}};
        if (stopping_ || poll(fds.data(), fds.size(), -1) < 0 || fds[1].revents != 0) {
            return false;
        }
        const ssize_t n =
            ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno != EAGAIN) {
            return false;
        }
        sent += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    return true;
}

void TunnelProxy::relay(int client, std::size_t tunnel) {
    const int target = connect_to(script_.target_port);
    if (target < 0 || !send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
        if (target >= 0) {
            close(target);
        }
        return;
    }
    std::array<char, 65536> buffer{};
    while (true) {
        const int from = wait_readable({client, target});
        if (from < 0 || (from == client && script_.breaks && script_.breaks(tunnel))) {
            break;
        }
        const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
        if (n <= 0 || !send_all(from == client ? target : client,
                                std::string(buffer.data(), static_cast<std::size_t>(n)))) {
            break;
        }
    }
    close(target);
}
