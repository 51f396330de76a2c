#pragma once

#include <string>
#include <vector>

#include "unique_descriptor.h"

/// A listening socket on 127.0.0.1 whose accept queue is full and which never accepts: the
/// kernel drops every further SYN, so a connect to port() neither succeeds nor is refused,
/// it hangs until the client gives up. Filled with connections of its own, held open until
/// it is destroyed.
class FullBacklogListener {
  public:
    FullBacklogListener();
    FullBacklogListener(const FullBacklogListener&) = delete;
    FullBacklogListener& operator=(const FullBacklogListener&) = delete;

    /// True once a connect of its own went unanswered, so that one from a test does too.
    [[nodiscard]] bool full() const { return full_; }
    [[nodiscard]] int port() const { return port_; }
    /// "http://127.0.0.1:PORT/" or with another scheme.
    [[nodiscard]] std::string url(const std::string& scheme = "http") const;

  private:
    UniqueDescriptor listener_;
    int port_ = 0;
    bool full_ = false;
    std::vector<UniqueDescriptor> fillers_;
};
