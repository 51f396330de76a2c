#pragma once

#include <httplib.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class TestCertificates;

/// One request as a LocalHttpServer received it.
struct ReceivedRequest {
    std::string method;
    /// The request target as it came, query included ("/a/b?x=1").
    std::string target;
    httplib::Headers headers;
    std::string body;
};

/// An HTTP or HTTPS server on 127.0.0.1, on a free port, that answers every request (any
/// method, any path) with the test's handler on a background thread, and records what it
/// received. Stops when destroyed.
///
/// Given a `port`, it listens on that port alone: a port in use makes port() 0 instead of
/// being shared with the server already there.
class LocalHttpServer {
  public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    /// Plain HTTP.
    explicit LocalHttpServer(Handler handler, int port = 0);
    /// HTTPS with the server certificate of `certificates`, or with its untrusted one.
    LocalHttpServer(Handler handler, const TestCertificates& certificates, bool untrusted = false,
                    int port = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    [[nodiscard]] int port() const { return port_; }
    /// "http://127.0.0.1:PORT" (or https) followed by `target`.
    [[nodiscard]] std::string url(const std::string& target = "/") const;
    /// Every request received so far, in order.
    [[nodiscard]] std::vector<ReceivedRequest> requests() const;

  private:
    void start(Handler handler, int port);

    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<ReceivedRequest> requests_;
};
