#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "transport_cookies.h"

// The URLs of a request's hops: built from the caller's parts or a redirect's Location, with
// a host outside ASCII in its ASCII form.

/// Where one request of a redirect chain goes.
struct HopTarget {
    std::string url;  ///< absolute, without user, password or fragment
    /// "scheme://host:port", lower case, the port always written, the host in the URL
    /// parser's canonical form (127.1 is 127.0.0.1)
    std::string origin;
    CookieTarget cookies;
};

/// The bytes with every one that no URL may hold as it stands (blank, control, non-ASCII)
/// percent-escaped; nothing else is touched.
std::string escape_url_bytes(std::string_view bytes);

/// The ASCII form of the host name `utf8_host` by IDNA2008 with the UTS 46 mapping,
/// non-transitional, the same under every process locale; std::nullopt when it has none.
std::optional<std::string> ascii_host(std::string_view utf8_host);

/// The target of the URL made of these parts (`host` in UTF-8, `object_name` the path and
/// query, already escaped); the URL is as given but for a host outside ASCII, which goes in
/// its ASCII form. std::nullopt when they form no URL or the host has no ASCII form.
std::optional<HopTarget> hop_target(bool secure, const std::string& host, int port,
                                    const std::string& object_name);

/// Where a redirect from `from` with the Location value `location` leads, resolved against
/// `from` when relative (a fragment alone leads to `from` itself); a host outside ASCII, raw
/// UTF-8 or escaped, goes in its ASCII form. std::nullopt when it is not followed: the value
/// is empty or no URL, the host has no ASCII form, the scheme is not http or https, or it
/// leads from https to http.
std::optional<HopTarget> redirect_target(const HopTarget& from, std::string_view location);
