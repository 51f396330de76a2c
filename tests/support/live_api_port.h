#pragma once

#include <string>

#include "live_api_hosts.h"

/// The port of the API host that the fetch of this test binary asks: its host is
/// "127.0.0.1:PORT", so a local server on that port answers it.
inline int live_api_port() {
    const std::string host = live_api_host().bytes();
    return std::stoi(host.substr(host.rfind(':') + 1));
}
