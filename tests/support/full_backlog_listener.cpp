#include "full_backlog_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace {

/// Starts a connect to 127.0.0.1:`port` without waiting for it; -1 when no socket.
int start_connect(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    // The smallest queue, so that a connection or two fill it.
    if (listener_ < 0 || bind(listener_, generic, size) != 0 || listen(listener_, 0) != 0 ||
        getsockname(listener_, generic, &size) != 0) {
        return;
    }
    port_ = ntohs(address.sin_port);
    // Connects until one is left unanswered; a loopback connect that the queue takes is
    // complete well within the wait.
    constexpr int most_fillers = 16;
    constexpr int answer_wait_ms = 300;
    for (int i = 0; i < most_fillers && !full_; ++i) {
        const int fd = start_connect(port_);
        if (fd < 0) {
            return;
        }
        fillers_.push_back(fd);
        pollfd connected{fd, POLLOUT, 0};
        full_ = poll(&connected, 1, answer_wait_ms) == 0;
    }
}

FullBacklogListener::~FullBacklogListener() {
    for (const int fd : fillers_) {
        close(fd);
    }
    if (listener_ >= 0) {
        close(listener_);
    }
}

std::string FullBacklogListener::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
}
