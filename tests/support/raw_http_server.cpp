/*
 * Serves hand-written HTTP responses over LoopbackServer. serve() runs on each connection's
 * thread: it reads one request, up to the end of its headers plus Content-Length body bytes,
 * records it under mutex_, asks responder_ for a RawReply and sends its pieces with optional
 * pauses. The reply can then resend its last piece until stop (endless) or hold the connection
 * until the client closes it (stall). Each connection reads only one request.
 */
#include "raw_http_server.h"

#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

#include "socket_helpers.h"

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
    // 17 is the length of "\r\ncontent-length:", so parsing starts after the colon; strtoull skips
    // the spaces and stops at the CR. "Content-Length: 42" gives 42.
    return std::strtoull(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

RawHttpServer::RawHttpServer(RawReply reply, int port)
    : RawHttpServer([reply = std::move(reply)](const std::string&) { return reply; }, port) {}

RawHttpServer::RawHttpServer(Responder responder, int port)
    : responder_(std::move(responder)),
      server_(port, [this](int connection) { serve(connection); }) {}

std::string RawHttpServer::url(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(port()) + target;
}

std::vector<std::string> RawHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t RawHttpServer::connections() const {
    return server_.connections();
}

void RawHttpServer::serve(int connection) {
    std::string request;
    std::array<char, 65536> buffer{};
    // Stays npos until the header block is complete, then becomes the full request length: headers
    // ending at offset 100 with Content-Length 5 give 100 + 4 + 5 = 109.
    std::size_t wanted = std::string::npos;
    while (request.size() < wanted) {
        if (!server_.wait_readable(connection)) {
            return;
        }
        const ssize_t n = recv(connection, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer.data(), static_cast<std::size_t>(n));
        const std::size_t end = request.find("\r\n\r\n");
        if (wanted == std::string::npos && end != std::string::npos) {
            // end + 2 keeps the last header's CRLF, so content_length can find a length on the
            // last header line.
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
        // Pauses fall between pieces, never before the first; a stop during a pause ends the
        // sending.
        if (!first && reply.pause.count() > 0 && !server_.pause(reply.pause)) {
            break;
        }
        first = false;
        if (!send_all(connection, piece)) {
            break;
        }
    }
    // The loop body is empty: after each pause the last piece is sent again, until a stop or a
    // failed send.
    while (reply.endless && !reply.pieces.empty() && !server_.stopping() &&
           (reply.pause.count() == 0 || server_.pause(reply.pause)) &&
           send_all(connection, reply.pieces.back())) {
    }
    // A stall ends when the client closes its end (readable with nothing to read) or the
    // server stops.
    while (reply.stall && server_.wait_readable(connection) &&
           recv(connection, buffer.data(), buffer.size(), 0) > 0) {
    }
}

// raw_response("hi", "X: y\r\n") gives "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX: y\r\n\r\nhi",
// so each extra header line must carry its own CRLF.
std::string raw_response(const std::string& body, const std::string& headers) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}
