/*
 * Runs a TLS 1.3 server whose SSL object reads and writes only two memory BIOs, with the socket
 * I/O done here. flush sends what the library wrote, fill feeds one recv into it, and complete
 * repeats an SSL call through both until it succeeds. serve uses complete for the handshake, for
 * reading the headers and for shutdown, and runs the script in between. Every flushed byte is
 * added to the connection's count and to the server-wide atomic that all connection threads share.
 */
#include "tls_script_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <utility>

#include "test_certificates.h"

namespace {

SSL_CTX* server_context(const TestCertificates& certificates) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        return nullptr;
    }
    // Padding and KeyUpdate are TLS 1.3's.
    SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    // On failure the context is freed and null returned, and serve then drops every connection at
    // once.
    if (SSL_CTX_use_certificate_chain_file(context, certificates.server_certificate().c_str()) !=
            1 ||
        SSL_CTX_use_PrivateKey_file(context, certificates.server_key().c_str(), SSL_FILETYPE_PEM) !=
            1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    return context;
}

}  // namespace

TlsScriptConnection::TlsScriptConnection(const LoopbackServer& server, int fd, SSL* ssl,
                                         std::atomic<std::uint64_t>& wire)
    : server_(server), fd_(fd), ssl_(ssl), wire_(wire) {}

bool TlsScriptConnection::flush() {
    BIO* out = SSL_get_wbio(ssl_);
    std::array<char, 65536> buffer{};
    int n = 0;
    // BIO_read returns 0 or less once the write BIO is empty, which ends the loop. Each chunk of
    // up to 64 KiB goes out as its own send.
    while ((n = BIO_read(out, buffer.data(), static_cast<int>(buffer.size()))) > 0) {
        if (!server_.send_while_running(fd_,
                                        std::string(buffer.data(), static_cast<std::size_t>(n)))) {
            return false;
        }
        wire_ += static_cast<std::uint64_t>(n);
        sent_ += static_cast<std::uint64_t>(n);
    }
    return true;
}

bool TlsScriptConnection::fill() {
    std::array<char, 65536> buffer{};
    if (!server_.wait_readable(fd_)) {
        return false;
    }
    const ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
    // A recv of 0 (the client closed) or an error ends the step, as does a short BIO_write.
    return n > 0 && BIO_write(SSL_get_rbio(ssl_), buffer.data(), static_cast<int>(n)) == n;
}

bool TlsScriptConnection::complete(const std::function<int()>& step) {
    while (true) {
        const int result = step();
        if (!flush()) {
            return false;
        }
        // Output is flushed before the result is judged, so a handshake flight or alert that the
        // step produced reaches the client even when the step then waits or fails.
        if (result > 0) {
            return true;
        }
        // Only a wait for client bytes is retried, after one more recv; any other error code ends
        // the call.
        if (SSL_get_error(ssl_, result) != SSL_ERROR_WANT_READ || !fill()) {
            return false;
        }
    }
}

bool TlsScriptConnection::send(std::string_view data) {
    while (!data.empty()) {
        // Each SSL_write is capped at 1 MiB, so 2.5 MiB goes as writes of 1, 1 and 0.5 MiB.
        const std::size_t size = std::min<std::size_t>(data.size(), std::size_t{1} << 20);
        if (!complete([&] { return SSL_write(ssl_, data.data(), static_cast<int>(size)); })) {
            return false;
        }
        data.remove_prefix(size);
    }
    return true;
}

void TlsScriptConnection::pad_records(std::size_t block) {
    SSL_set_block_padding(ssl_, block);
}

bool TlsScriptConnection::key_updates(int count) {
    // Each is written as it is made; they go out together when the last one is made.
    for (int i = 0; i < count; ++i) {
        if (SSL_key_update(ssl_, SSL_KEY_UPDATE_NOT_REQUESTED) != 1 ||
            SSL_do_handshake(ssl_) != 1) {
            return false;
        }
    }
    return flush();
}

bool TlsScriptConnection::session_ticket() {
    return SSL_new_session_ticket(ssl_) == 1 && complete([this] { return SSL_do_handshake(ssl_); });
}

TlsScriptServer::TlsScriptServer(const TestCertificates& certificates, Script script)
    : script_(std::move(script)),
      context_(server_context(certificates), SSL_CTX_free),
      server_(0, [this](int fd) { serve(fd); }) {}

std::string TlsScriptServer::url(const std::string& target) const {
    return "https://127.0.0.1:" + std::to_string(server_.port()) + target;
}

void TlsScriptServer::serve(int fd) {
    if (!context_) {
        return;
    }
    const std::unique_ptr<SSL, void (*)(SSL*)> ssl(SSL_new(context_.get()), SSL_free);
    if (!ssl) {
        return;
    }
    // The TLS library reads and writes memory; the bytes go through the socket here, where
    // each wait also ends when the server stops.
    SSL_set_bio(ssl.get(), BIO_new(BIO_s_mem()), BIO_new(BIO_s_mem()));
    SSL_set_accept_state(ssl.get());
    TlsScriptConnection connection(server_, fd, ssl.get(), wire_);
    if (!connection.complete([&ssl] { return SSL_do_handshake(ssl.get()); })) {
        return;
    }
    std::string request;
    std::array<char, 4096> buffer{};
    // No body is read. SSL_read's count is appended only after complete reports success, so n is
    // positive there.
    while (request.find("\r\n\r\n") == std::string::npos) {
        int n = 0;
        if (!connection.complete([&] {
                n = SSL_read(ssl.get(), buffer.data(), static_cast<int>(buffer.size()));
                return n;
            })) {
            return;
        }
        request.append(buffer.data(), static_cast<std::size_t>(n));
    }
    script_(request, connection);
    // The close_notify is sent but the client's is not awaited: any non-negative SSL_shutdown
    // result counts as done.
    connection.complete([&ssl] { return SSL_shutdown(ssl.get()) >= 0 ? 1 : 0; });
}
