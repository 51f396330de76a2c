#include "live_api_hosts.h"

// Compiled once per host library, with LR_LIVE_API_HOST and LR_LIVE_SITE_HOST defined as
// string literals by the build.

Text live_api_host() {
    return Text(LR_LIVE_API_HOST);
}

Text live_site_host() {
    return Text(LR_LIVE_SITE_HOST);
}
