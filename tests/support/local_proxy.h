#pragma once

#include <filesystem>
#include <string>

/// A real HTTP proxy (tinyproxy) on 127.0.0.1, on a free port, in the foreground of a child
/// process: absolute-form requests for http, CONNECT tunnels for https. With a user name it
/// demands Basic credentials (407 without them). Stopped when destroyed.
class LocalProxy {
  public:
    explicit LocalProxy(const std::string& user = {}, const std::string& password = {});
    ~LocalProxy();
    LocalProxy(const LocalProxy&) = delete;
    LocalProxy& operator=(const LocalProxy&) = delete;

    /// True once the proxy accepts connections.
    [[nodiscard]] bool running() const { return running_; }
    /// "127.0.0.1:PORT".
    [[nodiscard]] std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    std::filesystem::path folder_;
    int pid_ = 0;
    int port_ = 0;
    bool running_ = false;
};

/// A port on 127.0.0.1 that nothing listens on (it was free a moment ago).
int unused_port();
