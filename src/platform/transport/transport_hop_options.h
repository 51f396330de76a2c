#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

#include "text.h"
#include "transport_request_lines.h"
#include "transport_url.h"

/// What a request asks of each hop of its redirect chain: set by the caller before it is
/// sent, changed only as a redirect turns it into a GET.
struct RequestSettings {
    std::string verb;
    bool send_body = true;
    bool follow_redirects = true;
    bool automatic_cookies = true;
    std::string user;
    std::string password;
    bool server_credentials = false;
    std::string proxy_user;
    std::string proxy_password;
    bool proxy_credentials = false;
    RequestLines lines;
    Bytes body;
};

/// The header lists that the library reads from while a hop's transfer runs.
struct HopHeaderLists {
    struct Deleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    std::unique_ptr<curl_slist, Deleter> server;
    std::unique_ptr<curl_slist, Deleter> proxy;
};

/// Sets the easy handle `easy`, from nothing, up for one hop of the request `settings` to
/// `hop` through `proxy` ("host:port", empty for none), each wait bounded by `timeout_ms`:
/// the URL and protocols, verb and body, credentials (the server's only to `first_origin`),
/// trust, and the header lines with `cookies`, the chain's cookie items for the hop.
/// Callbacks are not set. False when a header list cannot be made.
bool set_hop_options(CURL* easy, const RequestSettings& settings, const HopTarget& hop,
                     const std::string& first_origin, const std::vector<std::string>& cookies,
                     const std::string& proxy, int timeout_ms, HopHeaderLists& lists);
