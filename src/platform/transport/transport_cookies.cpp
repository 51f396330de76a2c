/*
 * Keeps the cookies set by the responses of a redirect chain and picks those that go back with
 * later requests. take hands each Set-Cookie value to take_line, which reads the name=value pair
 * and its attributes and drops the whole cookie on any failed check. A surviving cookie then
 * replaces, deletes or joins the map entry with its name, domain and path. items_for filters that
 * map by host, path and Secure and sorts the matches. The shared next_created_ counter fixes the
 * order among equal paths, and a replaced cookie keeps its original number.
 */
#include "transport_cookies.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <optional>

#include "codepage.h"
#include "text.h"
#include "transport_header_fields.h"
#include "transport_url.h"

namespace {

// A byte below 0x20 other than tab, or DEL, counts; take_line drops such a line whole.
bool has_control(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

/// A numeric host takes no domain cookies: "1.2.3.4" is not a domain of "0.1.2.3.4".
bool is_ip_address(std::string_view host) {
    // A colon can only be an IPv6 literal; a host of digits and dots alone is taken as IPv4.
    return host.find(':') != std::string_view::npos ||
           std::all_of(host.begin(), host.end(), [](char c) {
               return c == '.' || std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

// "shop.b.org" lies in "b.org" because the byte before the matching tail is a dot; "xb.org" does
// not.
bool domain_matches(std::string_view host, std::string_view domain) {
    return host == domain ||
           (!is_ip_address(host) && host.size() > domain.size() && host.ends_with(domain) &&
            host[host.size() - domain.size() - 1] == '.');
}

// "/docs" covers "/docs/a" but not "/docsx", while "/docs/" covers "/docs/a" by its own slash.
// Indexing past cookie_path stays in range, since a prefix that is not equal is shorter.
bool path_matches(std::string_view request_path, std::string_view cookie_path) {
    return request_path == cookie_path ||
           (request_path.starts_with(cookie_path) &&
            (cookie_path.ends_with('/') || request_path[cookie_path.size()] == '/'));
}

/// The directory of the request's path: what a cookie without a Path attribute covers.
std::string default_path(std::string_view request_path) {
    // "/a/b/c" gives "/a/b"; "/a" (slash at 0), "" and "a/b" all give "/".
    const std::size_t last = request_path.rfind('/');
    if (!request_path.starts_with('/') || last == 0 || last == std::string_view::npos) {
        return "/";
    }
    return std::string(request_path.substr(0, last));
}

}  // namespace

void HopCookies::take(std::string_view header_block, const CookieTarget& from) {
    // Values are taken in line order, so a later line for the same key overrides an earlier one.
    for (const std::string_view value : header_field_values(header_block, "set-cookie")) {
        take_line(value, from);
    }
}

void HopCookies::take_line(std::string_view line, const CookieTarget& from) {
    if (has_control(line)) {
        return;
    }
    // The name ends at the first '=' of the pair, so "a=b=c" sets "a" to "b=c".
    const std::size_t pair_end = line.find(';');
    const std::string_view pair = line.substr(0, pair_end);
    const std::size_t equals = pair.find('=');
    if (equals == std::string_view::npos || trim_blanks(pair.substr(0, equals)).empty()) {
        return;
    }
    // The key starts host-only at the request's host and default path; Domain and Path attributes
    // may replace both parts.
    Key id{std::string(trim_blanks(pair.substr(0, equals))), from.host, default_path(from.path)};
    Cookie cookie{std::string(trim_blanks(pair.substr(equals + 1)))};
    bool expired = false;
    bool has_max_age = false;
    std::string_view rest =
        pair_end == std::string_view::npos ? std::string_view() : line.substr(pair_end + 1);
    while (!rest.empty()) {
        const std::size_t next = rest.find(';');
        const std::string_view attribute = rest.substr(0, next);
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
        const std::size_t is = attribute.find('=');
        // An attribute with no '=' has an empty value; its name is compared in lower case.
        const std::string key = lower_ascii(trim_blanks(attribute.substr(0, is)));
        const std::string_view value = is == std::string_view::npos
                                           ? std::string_view()
                                           : trim_blanks(attribute.substr(is + 1));
        if (key == "secure") {
            cookie.secure = true;
        } else if (key == "domain" && !value.empty()) {
            // A name outside ASCII is matched in the ASCII form that hosts are asked in; one
            // that has none names no host.
            const std::string_view written = value.starts_with('.') ? value.substr(1) : value;
            std::optional<std::string> domain =
                is_ascii(written) ? std::optional(lower_ascii(written)) : ascii_host(written);
            if (!domain || !domain_matches(from.host, *domain)) {
                return;
            }
            // Anyone may hold a name under a public suffix, so a cookie for all of it would
            // reach every other site there; only the suffix's own host keeps it, for itself.
            const bool suffix = suffixes_.contains(*domain);
            if (suffix && *domain != from.host) {
                return;
            }
            id.domain = std::move(*domain);
            cookie.host_only = suffix;
        } else if (key == "path" && value.starts_with('/')) {
            id.path = std::string(value);
        } else if (key == "max-age") {
            // Only a whole integer counts: "0" or "-5" expires the cookie, and "10s" or "" is
            // ignored. Once a Max-Age is read, later Expires attributes are skipped.
            long long seconds = 0;
            const auto [end, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc() && end == value.data() + value.size() && !value.empty()) {
                has_max_age = true;
                expired = seconds <= 0;
            }
        } else if (key == "expires" && !has_max_age) {
            // curl_getdate gives -1 for a date it cannot read, which leaves the cookie unexpired.
            const std::string date(value);
            const std::time_t when = curl_getdate(date.c_str(), nullptr);
            expired = when != -1 && when <= std::time(nullptr);
        }
    }
    // Only a secure page may set a cookie that is kept from insecure ones.
    if (cookie.secure && !from.secure) {
        return;
    }
    // The key must match exactly, so a deletion names the same domain and path as the cookie it
    // ends; an expired cookie with no match stores nothing.
    const auto same = cookies_.find(id);
    if (expired) {
        if (same != cookies_.end()) {
            cookies_.erase(same);
        }
    } else if (same != cookies_.end()) {
        // A replacement keeps the original's creation number, and so its place among cookies of
        // equal path length.
        cookie.created = same->second.created;
        same->second = std::move(cookie);
    } else {
        cookie.created = next_created_++;
        cookies_.emplace(std::move(id), std::move(cookie));
    }
}

std::vector<std::string> HopCookies::items_for(const CookieTarget& target) const {
    using Entry = std::pair<const Key, Cookie>;
    std::vector<const Entry*> chosen;
    for (const Entry& entry : cookies_) {
        const auto& [key, cookie] = entry;
        // A host-only cookie goes back to exactly its host; a Domain cookie also goes to hosts
        // below that domain.
        const bool host_ok =
            cookie.host_only ? target.host == key.domain : domain_matches(target.host, key.domain);
        if (host_ok && path_matches(target.path, key.path) && (target.secure || !cookie.secure)) {
            chosen.push_back(&entry);
        }
    }
    // Longer paths come first, so "/a/b" precedes "/a". Equal lengths go by creation number, which
    // is unique, so the order is strict and the same each time.
    std::sort(chosen.begin(), chosen.end(), [](const Entry* a, const Entry* b) {
        if (a->first.path.size() != b->first.path.size()) {
            return a->first.path.size() > b->first.path.size();
        }
        return a->second.created < b->second.created;
    });
    std::vector<std::string> items;
    items.reserve(chosen.size());
    for (const Entry* entry : chosen) {
        items.push_back(entry->first.name + "=" + entry->second.value);
    }
    return items;
}
