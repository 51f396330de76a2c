/*
 * Each client is read up to the end of its CONNECT headers, which are recorded under the mutex
 * along with their tunnel number. The client is then either relayed to the script's target port or
 * given the scripted refusal, optionally repeated.
 */
#include "tunnel_proxy.h"

#include <sys/socket.h>

#include <array>
#include <utility>

#include "socket_helpers.h"

TunnelProxy::TunnelProxy(TunnelScript script)
    : script_(std::move(script)), server_(0, [this](int client) { serve(client); }) {}

std::vector<std::string> TunnelProxy::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

void TunnelProxy::serve(int client) {
    std::string request;
    std::array<char, 4096> buffer{};
    while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n =
            server_.wait_readable(client) ? recv(client, buffer.data(), buffer.size(), 0) : 0;
        if (n <= 0) {
            return;
        }
        request.append(buffer.data(), static_cast<std::size_t>(n));
    }
    std::size_t tunnel = 0;
    {
        const std::lock_guard lock(mutex_);
        // Taking the number under the same lock as the push keeps tunnel n equal to the index of
        // its request in requests().
        tunnel = requests_.size();
        requests_.push_back(request);
    }
    if (script_.refusal.empty()) {
        relay(client, tunnel);
        return;
    }
    bool sending = server_.send_while_running(client, script_.refusal);
    // With an empty repeated part the refusal goes once and serve returns.
    while (sending && !script_.repeated.empty()) {
        sending = (script_.pause.count() == 0 || server_.pause(script_.pause)) &&
                  server_.send_while_running(client, script_.repeated);
    }
}

void TunnelProxy::relay(int client, std::size_t tunnel) {
    const UniqueDescriptor target = connect_loopback(script_.target_port);
    if (!target.is_open() || !send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n")) {
        return;
    }
    std::array<char, 65536> buffer{};
    while (true) {
        // One wait covers both sockets, and a negative result ends the relay. breaks is asked only
        // when the client side is the readable one.
        const int from = server_.wait_readable({client, target.get()});
        if (from < 0 || (from == client && script_.breaks && script_.breaks(tunnel))) {
            return;
        }
        const ssize_t n = recv(from, buffer.data(), buffer.size(), 0);
        if (n <= 0 || !send_all(from == client ? target.get() : client,
                                std::string(buffer.data(), static_cast<std::size_t>(n)))) {
            return;
        }
    }
}
