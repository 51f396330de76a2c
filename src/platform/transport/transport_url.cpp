#include "transport.h"

#include <curl/curl.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "codepage.h"
#include "transport_url.h"

bool crack_url(const Text& url, UrlParts& parts) {
    const std::string& s = url.bytes();
    const std::size_t scheme_end = s.find("://");
    if (scheme_end == std::string::npos) {
        return false;
    }
    const Text scheme = to_lower(Text(s.substr(0, scheme_end)));
    if (scheme != Text("http") && scheme != Text("https")) {
        return false;
    }
    const bool secure = scheme == Text("https");
    const std::size_t authority_start = scheme_end + 3;
    const std::size_t authority_end = s.find_first_of("/?#", authority_start);
    std::string_view authority = std::string_view(s).substr(
        authority_start,
        authority_end == std::string::npos ? std::string::npos : authority_end - authority_start);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    std::string_view host = authority;
    int port = secure ? 443 : 80;
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        if (!digits.empty()) {
            if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) {
                return false;
            }
            port = std::stoi(std::string(digits));
            if (port < 1 || port > 65535) {
                return false;
            }
        }
    }
    if (host.empty()) {
        return false;
    }
    parts.secure = secure;
    parts.host = Text(host);
    parts.port = port;
    parts.path = Text();
    parts.extra_info = Text();
    if (authority_end != std::string::npos) {
        const std::size_t extra = s.find_first_of("?#", authority_end);
        parts.path = Text(s.substr(
            authority_end, extra == std::string::npos ? std::string::npos : extra - authority_end));
        if (extra != std::string::npos) {
            parts.extra_info = Text(s.substr(extra));
        }
    }
    return true;
}

namespace {

struct UrlHandleDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

std::string url_part(CURLU* url, CURLUPart part, unsigned int flags = 0) {
    char* value = nullptr;
    if (curl_url_get(url, part, &value, flags) != CURLUE_OK || value == nullptr) {
        return {};
    }
    std::string out(value);
    curl_free(value);
    return out;
}

/// Puts the ASCII form of the host that `url` holds in its place, unless the host is ASCII
/// already (the parser has undone its escapes, so an escaped name counts as what it spells).
/// False when the host has no ASCII form.
bool make_host_ascii(CURLU* url) {
    const std::string host = url_part(url, CURLUPART_HOST);
    if (is_ascii(host)) {
        return true;
    }
    const std::optional<std::string> ascii = ascii_host(host);
    return ascii && curl_url_set(url, CURLUPART_HOST, ascii->c_str(), 0) == CURLUE_OK;
}

/// The origin and cookie target of what `url` holds, its URL left empty. Both come from the
/// parser's canonical form, so that one host written two ways ("127.1" and "127.0.0.1")
/// is one origin. std::nullopt when `url` has no host.
std::optional<HopTarget> located(CURLU* url, const std::string& scheme) {
    std::string host = lower_ascii(url_part(url, CURLUPART_HOST));
    if (host.empty()) {
        return std::nullopt;
    }
    HopTarget target;
    target.origin = scheme + "://" + host + ":" + url_part(url, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (host.starts_with('[') && host.ends_with(']')) {
        host = host.substr(1, host.size() - 2);
    }
    target.cookies =
        CookieTarget{scheme == "https", std::move(host), url_part(url, CURLUPART_PATH)};
    if (target.cookies.path.empty()) {
        target.cookies.path = "/";
    }
    return target;
}

/// The target that `url` holds now; user, password and fragment are dropped from it, so
/// that a redirect cannot hand out credentials of its own choosing.
std::optional<HopTarget> target_of(CURLU* url) {
    const std::string scheme = lower_ascii(url_part(url, CURLUPART_SCHEME));
    if (scheme != "http" && scheme != "https") {
        return std::nullopt;
    }
    curl_url_set(url, CURLUPART_USER, nullptr, 0);
    curl_url_set(url, CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(url, CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(url, CURLUPART_FRAGMENT, nullptr, 0);
    if (!make_host_ascii(url)) {
        return std::nullopt;
    }
    std::optional<HopTarget> target = located(url, scheme);
    if (target) {
        target->url = url_part(url, CURLUPART_URL);
    }
    if (!target || target->url.empty()) {
        return std::nullopt;
    }
    return target;
}

}  // namespace

std::string escape_url_bytes(std::string_view bytes) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<HopTarget> hop_target(bool secure, const std::string& host, int port,
                                    const std::string& object_name) {
    const std::string scheme = secure ? "https" : "http";
    const std::string port_text = ":" + std::to_string(port);
    std::string url = scheme + "://" + host + port_text + object_name;
    const UrlHandle handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS) != CURLUE_OK) {
        return std::nullopt;
    }
    const std::string parsed_host = url_part(handle.get(), CURLUPART_HOST);
    if (!make_host_ascii(handle.get())) {
        return std::nullopt;
    }
    std::optional<HopTarget> target = located(handle.get(), scheme);
    if (!target) {
        return std::nullopt;
    }
    // What goes out is the URL as it was given, dot segments and all, except that a host
    // outside ASCII goes in its ASCII form: the library would make that form by the process
    // locale.
    const std::string ascii = url_part(handle.get(), CURLUPART_HOST);
    target->url =
        ascii == parsed_host ? std::move(url) : scheme + "://" + ascii + port_text + object_name;
    return target;
}

std::optional<HopTarget> redirect_target(const HopTarget& from, std::string_view location) {
    location = trim_blanks(location);
    if (location.empty()) {
        return std::nullopt;
    }
    // Servers send raw bytes (UTF-8 mostly); a URL holds them only escaped.
    const std::string escaped = escape_url_bytes(location);
    // A fragment alone names the resource at hand, asked again as it was; the library would
    // resolve it like a path and drop the last segment and the query.
    const bool same_resource = escaped.starts_with('#');
    const UrlHandle handle(curl_url());
    if (!handle ||
        curl_url_set(handle.get(), CURLUPART_URL, from.url.c_str(), CURLU_PATH_AS_IS) !=
            CURLUE_OK ||
        (!same_resource && curl_url_set(handle.get(), CURLUPART_URL, escaped.c_str(),
                                        CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)) {
        return std::nullopt;
    }
    std::optional<HopTarget> target = target_of(handle.get());
    if (target && from.cookies.secure && !target->cookies.secure) {
        return std::nullopt;
    }
    return target;
}
