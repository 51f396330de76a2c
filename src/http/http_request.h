#pragma once

#include <cstdint>
#include <optional>

#include "text.h"

/// The request verb: 0 GET, 1 POST, 2 HEAD, 3 PUT, 4 OPTIONS, 5 DELETE, 6 TRACE,
/// 7 CONNECT; any other value sends GET. Only POST adds a default header of its own.
using HttpMethod = std::int32_t;

/// What the caller hands to http_request. Every member but `url` may be left as it is;
/// a left-out member reads as its type's empty value, except the three switches, which
/// read as true when left out (std::nullopt) and as the given value otherwise.
struct HttpRequestParams {
    Text url;
    HttpMethod method = 0;
    Text body_text;
    /// A cookie list ("a=1; b=2") or a whole "Cookie: ..." line. Also written: when the
    /// received cookies are merged, it is replaced by the merged list.
    Text cookies_in;
    /// Extra request header lines separated by CR LF.
    Text headers_in;
    bool no_redirect = false;
    Text user;
    Text password;
    /// host:port of an HTTP proxy; empty for none.
    Text proxy;
    Text proxy_user;
    Text proxy_password;
    /// Seconds for each wait (resolve, connect, send, each wait for data); below 1: 30.
    std::int32_t timeout_s = 0;
    std::optional<bool> merge_received_cookies;
    std::optional<bool> add_default_headers;
    /// Sent instead of `body_text` when it holds at least one byte.
    Bytes body_bytes;
    std::optional<bool> normalise_header_names;
};

/// What http_request delivers besides the body text. Each member is written only at the
/// point of the request that produces it; a member that is not written keeps what the
/// caller put in it.
struct HttpResponse {
    /// The received cookies, appended after what it holds (so pass it empty).
    Text cookies_out;
    /// The raw header block of the response finally delivered: status line and header
    /// lines, each followed by CR LF, and the empty line that ends the block.
    Text headers_out;
    /// The value of the last "Location" header.
    Text location_out;
    /// "200 OK" and the like, or one of the numbered failure texts.
    Text status_out;
    /// The response body as received, zero bytes included.
    Bytes body_bytes_out;
};

/// One complete HTTP or HTTPS request, stateless. Returns the response body as text (up
/// to its first zero byte, re-decoded in the charset an HTML page declares); the empty
/// text on failure, except after a failed body read, which returns what was read. Never
/// throws and shows nothing: failures are reported only through `response.status_out`.
/// Server certificates are always verified; a server that fails verification is a failed
/// send ("711 ...").
Text http_request(HttpRequestParams& request, HttpResponse& response);
