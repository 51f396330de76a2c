/*
 * Parses the caller's lines once in add(), keeping each one's wire form, lower-case name and
 * value. for_hop() and for_proxy() then build the lines of each hop from them on demand, so the
 * same lines serve every hop of a redirect chain. cookie_line() merges the chain's cookies with
 * the caller's Cookie items. has() decides which of the library's own headers get an empty line
 * that keeps them out.
 */
#include "transport_request_lines.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "text.h"

namespace {

bool is_token_char(unsigned char c) {
    return std::isalnum(c) != 0 ||
           std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

bool RequestLines::add(std::string_view header_text) {
    // Lines gather here first, so a bad line anywhere leaves lines_ as it was.
    std::vector<Line> lines;
    for (const std::string_view line : crlf_lines(header_text)) {
        if (line.empty()) {
            continue;
        }
        const std::size_t colon = line.find(':');
        // A colon at 0 is an empty name, and any CR or LF still inside a line after splitting on
        // CR LF is a lone one.
        if (colon == 0 || colon == std::string_view::npos ||
            line.find_first_of("\r\n") != std::string_view::npos ||
            !std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                         [](char c) { return is_token_char(static_cast<unsigned char>(c)); })) {
            return false;
        }
        const std::string_view value = line.substr(colon + 1);
        // The library reads "Name:" with nothing after it as "remove my own Name line";
        // "Name;" is how it is told to send the name with an empty value.
        const bool blank = value.find_first_not_of(" \t") == std::string_view::npos;
        // Example: "X-Empty:  " is kept as wire "X-Empty;", name "x-empty" and value "  ".
        lines.push_back(Line{blank ? std::string(line.substr(0, colon)) + ";" : std::string(line),
                             lower_ascii(line.substr(0, colon)), std::string(value)});
    }
    lines_.insert(lines_.end(), lines.begin(), lines.end());
    return true;
}

void RequestLines::drop_body_framing() {
    std::erase_if(lines_, [](const Line& line) {
        return line.name == "content-length" || line.name == "transfer-encoding";
    });
}

std::vector<std::string> RequestLines::for_hop(const std::vector<std::string>& carried,
                                               bool to_first_origin, bool proxied) const {
    std::vector<std::string> out;
    bool cookie_line_placed = false;
    for (const Line& line : lines_) {
        // Authorization is dropped off the first origin. Proxy-Authorization is dropped there too,
        // and also through any proxy, where for_proxy() carries it instead.
        if ((line.name == "authorization" && !to_first_origin) ||
            (line.name == "proxy-authorization" && (proxied || !to_first_origin))) {
            continue;
        }
        // On the first origin with chain cookies, the first caller Cookie line is replaced by the
        // merged line and later ones are dropped, since cookie_line() gathers the items of all of
        // them. Off the first origin, every caller Cookie line is dropped.
        if (line.name != "cookie" || (to_first_origin && carried.empty())) {
            out.push_back(line.wire);
        } else if (to_first_origin && !cookie_line_placed) {
            out.push_back(cookie_line(carried, true));
            cookie_line_placed = true;
        }
    }
    // Reached with chain cookies when no caller Cookie line took their place: off the first
    // origin, or when the caller sent none.
    if (!carried.empty() && !cookie_line_placed) {
        out.push_back(cookie_line(carried, to_first_origin));
    }
    // An empty "Name:" keeps the library's own header of that name out, unless the caller gave
    // one.
    for (const char* own : {"Accept", "Content-Type", "Expect", "Proxy-Connection"}) {
        if (!has(lower_ascii(own))) {
            out.push_back(std::string(own) + ":");
        }
    }
    return out;
}

std::vector<std::string> RequestLines::for_proxy() const {
    std::vector<std::string> out;
    for (const Line& line : lines_) {
        if (line.name == "proxy-authorization") {
            out.push_back(line.wire);
        }
    }
    out.emplace_back("Proxy-Connection:");
    return out;
}

std::string RequestLines::cookie_line(const std::vector<std::string>& carried,
                                      bool with_callers) const {
    std::string line = "Cookie: ";
    for (const auto& item : carried) {
        line.append(item).append("; ");
    }
    // Example: carried {"a=1"} with the caller's "Cookie: a=0; b=2" gives "Cookie: a=1; b=2",
    // since the chain set a anew. The views point into `carried`, which outlives the set.
    std::unordered_set<std::string_view> names;
    if (with_callers) {
        names.reserve(carried.size());
        for (const auto& item : carried) {
            names.insert(std::string_view(item).substr(0, item.find('=')));
        }
    }
    for (const Line& caller : lines_) {
        if (!with_callers || caller.name != "cookie") {
            continue;
        }
        std::string_view rest = caller.value;
        while (!rest.empty()) {
            const std::size_t end = rest.find(';');
            std::string_view item = rest.substr(0, end);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            // An item of spaces only gives npos, which the min turns into its whole size, leaving
            // it empty and skipped.
            item.remove_prefix(std::min(item.find_first_not_of(' '), item.size()));
            if (!item.empty() && !names.contains(item.substr(0, item.find('=')))) {
                line.append(item).append("; ");
            }
        }
    }
    // Every call from for_hop() has at least one carried item, so there is always a final "; " to
    // cut.
    line.resize(line.size() - 2);
    return line;
}

bool RequestLines::has(std::string_view name) const {
    return std::any_of(lines_.begin(), lines_.end(),
                       [&](const Line& line) { return line.name == name; });
}
