#include "full_backlog_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>

#include "socket_helpers.h"

namespace {

/// Starts a connect to 127.0.0.1:`port` without waiting for it; not open when no socket.
UniqueDescriptor start_connect(int port) {
    UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!fd.is_open()) {
        return {};
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS) {
        return {};
    }
    return fd;
}

}  // namespace

FullBacklogListener::FullBacklogListener() {
    // The smallest queue, so that a connection or two fill it.
    listener_ = listen_loopback(0, 0);
    if (!listener_.is_open()) {
        return;
    }
    port_ = local_port(listener_.get());
    // Connects until one is left unanswered; a loopback connect that the queue takes is
    // complete well within the wait.
    constexpr int most_fillers = 16;
    constexpr int answer_wait_ms = 300;
    for (int i = 0; i < most_fillers && !full_; ++i) {
        UniqueDescriptor filler = start_connect(port_);
        if (!filler.is_open()) {
            return;
        }
        pollfd connected{filler.get(), POLLOUT, 0};
        fillers_.push_back(std::move(filler));
        full_ = poll(&connected, 1, answer_wait_ms) == 0;
    }
}

std::string FullBacklogListener::url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(port_) + "/";
}
