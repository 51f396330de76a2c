#include "raw_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace {

/// The Content-Length of a request's header block, 0 without one.
std::size_t content_length(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) {
        return 0;
    }
    return std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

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

}  // namespace

RawHttpServer::RawHttpServer(RawReply reply, int port)
    : RawHttpServer([reply = std::move(reply)](const std::string&) { return reply; }, port) {}

RawHttpServer::RawHttpServer(Responder responder, int port) : responder_(std::move(responder)) {
    if (pipe(stop_pipe_) != 0) {
        return;
    }
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener_, generic, size) != 0 || listen(listener_, 64) != 0 ||
        getsockname(listener_, generic, &size) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { accept_loop(); });
}

RawHttpServer::~RawHttpServer() {
    stopping_ = true;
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
    for (const int fd : {listener_, stop_pipe_[0], stop_pipe_[1]}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

std::string RawHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<std::string> RawHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RawHttpServer::connections() const {
    const std::lock_guard lock(mutex_);
    return connections_.size();
}

bool RawHttpServer::wait_readable(int fd) const {
    std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{stop_pipe_[0], POLLIN, 0}};
    while (!stopping_) {
        if (poll(fds.data(), fds.size(), -1) > 0) {
            return !stopping_ && fds[1].revents == 0;
        }
    }
    return false;
}

void RawHttpServer::accept_loop() {
    while (wait_readable(listener_)) {
        const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) {
            continue;
        }
        const std::lock_guard lock(mutex_);
        connections_.emplace_back([this, connection] { serve(connection); });
    }
}

void RawHttpServer::serve(int connection) {
    std::string request;
    std::array<char, 65536> buffer{};
    std::size_t wanted = std::string::npos;
    while (request.size() < wanted) {
        if (!wait_readable(connection)) {
            close(connection);
            return;
        }
        const ssize_t n = recv(connection, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            close(connection);
            return;
        }
        request.append(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            wanted = end + 4 + content_length(request.substr(0, end + 2));
        }
    }
    {
        const std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }
    const RawReply reply = responder_(request);
    bool first = true;
    for (const auto& piece : reply.pieces) {
        if (!first && reply.pause.count() > 0) {
            pollfd stop{stop_pipe_[0], POLLIN, 0};
            if (poll(&stop, 1, static_cast<int>(reply.pause.count())) != 0) {
                break;
            }
        }
        first = false;
        if (!send_all(connection, piece)) {
            break;
        }
    }
    while (reply.endless && !reply.pieces.empty() && !stopping_ &&
           send_all(connection, reply.pieces.back())) {
    }
    // A stall ends when the client closes its end (readable with nothing to read) or the
    // server stops.
    while (reply.stall && wait_readable(connection) &&
           recv(connection, buffer.data(), buffer.size(), 0) > 0) {
    }
    close(connection);
}

std::string raw_response(const std::string& body, const std::string& headers) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}
