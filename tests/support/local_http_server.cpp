#include "local_http_server.h"

#include <sys/socket.h>

#include <thread>
#include <utility>

#include "test_certificates.h"

LocalHttpServer::LocalHttpServer(Handler handler, int port)
    : server_(std::make_unique<httplib::Server>()), scheme_("http") {
    start(std::move(handler), port);
}

LocalHttpServer::LocalHttpServer(Handler handler, const TestCertificates& certificates,
                                 bool untrusted, int port)
    : scheme_("https") {
    const auto certificate =
        untrusted ? certificates.untrusted_certificate() : certificates.server_certificate();
    const auto key = untrusted ? certificates.untrusted_key() : certificates.server_key();
    // The certificate and key chosen above go to httplib's SSLServer constructor.
    server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    start(std::move(handler), port);
}

void LocalHttpServer::start(Handler handler, int port) {
    auto recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                          httplib::Response& response) {
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.target, request.headers, request.body});
        }
        handler(request, response);
    };
    server_->set_tcp_nodelay(true);
    // The catch-all pattern, registered for all six methods, lets one handler answer any path.
    server_->Get(".*", recording);
    server_->Post(".*", recording);
    server_->Put(".*", recording);
    server_->Delete(".*", recording);
    server_->Options(".*", recording);
    server_->Patch(".*", recording);
    if (port == 0) {
        // httplib returns -1 when it cannot bind, and the destructor's port_ > 0 check then skips
        // the wait for a loop that never runs.
        port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
        // cpp-httplib's default SO_REUSEPORT would let a second server share the port.
        server_->set_socket_options([](int socket) {
            const int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        });
        // A failed bind leaves port_ at 0, as the header promises, instead of the requested port.
        port_ = server_->bind_to_port("127.0.0.1", port) ? port : 0;
    }
    // The thread captures this, so the object must stay where it is: copying is deleted and no
    // move is declared.
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LocalHttpServer::~LocalHttpServer() {
    // stop() does nothing before the listening thread has started its loop, which would then
    // wait for a connection for ever; a server that no test reached can end that early.
    while (port_ > 0 && !server_->is_running()) {
        std::this_thread::yield();
    }
    server_->stop();
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::string LocalHttpServer::url(const std::string& target) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + target;
}

std::vector<ReceivedRequest> LocalHttpServer::requests() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can read it while the server thread keeps
    // appending.
    return requests_;
}
