/*
 * Thin POSIX wrappers for the loopback sockets that the test servers and clients use. Each call
 * that opens a socket returns a UniqueDescriptor, which closes it on every failure path, so
 * callers only check is_open(). local_port reads back the port the kernel chose for a listener
 * bound at 0, and send_all loops over partial sends.
 */
#include "socket_helpers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace {

sockaddr_in loopback_address(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // htons puts the port in network byte order; a port of 0 lets bind pick a free one.
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    return address;
}

}  // namespace

UniqueDescriptor listen_loopback(int port, int backlog) {
    UniqueDescriptor listener(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!listener.is_open()) {
        return {};
    }
    // A given port may still hold connections in TIME_WAIT from an earlier server.
    const int yes = 1;
    // Its result is not checked; bind below reports whether the port can be had.
    setsockopt(listener.get(), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    const sockaddr_in address = loopback_address(port);
    if (bind(listener.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.get(), backlog) != 0) {
        return {};
    }
    return listener;
}

int local_port(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

UniqueDescriptor connect_loopback(int port) {
    UniqueDescriptor fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = loopback_address(port);
    if (!fd.is_open() ||
        connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        return {};
    }
    return fd;
}

bool send_all(int fd, const std::string& data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return. A short count only
        // moves the offset on: 10 of 25 bytes sent leaves 15 for the next round.
        const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}
