#include "local_http_server.h"

#include <utility>

#include "test_certificates.h"

LocalHttpServer::LocalHttpServer(Handler handler)
    : server_(std::make_unique<httplib::Server>()), scheme_("http") {
    start(std::move(handler));
}

LocalHttpServer::LocalHttpServer(Handler handler, const TestCertificates& certificates,
                                 bool untrusted)
    : scheme_("https") {
    const auto certificate =
        untrusted ? certificates.untrusted_certificate() : certificates.server_certificate();
    const auto key = untrusted ? certificates.untrusted_key() : certificates.server_key();
    server_ = std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str());
    start(std::move(handler));
}

void LocalHttpServer::start(Handler handler) {
    auto recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                          httplib::Response& response) {
        {
            const std::lock_guard lock(mutex_);
            requests_.push_back({request.method, request.target, request.headers, request.body});
        }
        handler(request, response);
    };
    server_->Get(".*", recording);
    server_->Post(".*", recording);
    server_->Put(".*", recording);
    server_->Delete(".*", recording);
    server_->Options(".*", recording);
    server_->Patch(".*", recording);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

LocalHttpServer::~LocalHttpServer() {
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
    return requests_;
}
