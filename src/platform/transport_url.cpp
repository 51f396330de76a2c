/*
 * Splits an http or https URL into its secure flag, host, port, path and the query-and-fragment
 * tail, undoing no escapes and checking the host only for being non-empty.
 */
#include "transport.h"

#include <string>
#include <string_view>

bool crack_url(const Text& url, UrlParts& parts) {
    const std::string& s = url.bytes();
    const std::size_t scheme_end = s.find("://");
    if (scheme_end == std::string::npos) {
        return false;
    }
    // The scheme is matched without regard to case; any other scheme fails before `parts` is
    // touched.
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
    // Everything up to the last '@' in the authority is user information and is dropped.
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        authority.remove_prefix(at + 1);
    }
    // The port follows the last colon, unless that colon is inside an IPv6 literal.
    std::string_view host = authority;
    int port = secure ? 443 : 80;
    const std::size_t colon = authority.rfind(':');
    const std::size_t bracket = authority.rfind(']');
    // "[::1]:8443" gives host "[::1]" and port 8443, while in "[::1]" the last colon comes before
    // the bracket, so the default port stays.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        const std::string_view digits = authority.substr(colon + 1);
        if (!digits.empty()) {
            // Five digits at most keeps stoi from overflowing; an empty port, as in "host:", keeps
            // the default.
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
