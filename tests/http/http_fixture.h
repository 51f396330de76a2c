#pragma once

#include <array>
#include <charconv>
#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "http_request.h"
#include "text.h"

/// The parameters of a call with only `url` given.
inline HttpRequestParams request_to(const std::string& url) {
    HttpRequestParams request;
    request.url = Text(url);
    return request;
}

/// Makes the call of `request` on a thread of its own and waits up to `limit` for it. When it
/// has not returned by then, `stop` (which must end it, as stopping its server does) runs, the
/// call is waited for and std::nullopt given; otherwise the call's returned body.
inline std::optional<Text> call_within(std::chrono::seconds limit, HttpRequestParams& request,
                                       HttpResponse& response, const std::function<void()>& stop) {
    auto call = std::async(std::launch::async, [&] { return http_request(request, response); });
    if (call.wait_for(limit) != std::future_status::ready) {
        stop();
        call.wait();
        return std::nullopt;
    }
    return call.get();
}

/// The header lines of a request as it arrived, after its Host line and up to (not
/// including) the empty line that ends them, each with its CR LF.
inline std::string lines_after_host(const std::string& request) {
    const std::size_t host = request.find("\r\nHost: ");
    const std::size_t first = request.find("\r\n", host + 2) + 2;
    return request.substr(first, request.find("\r\n\r\n") + 2 - first);
}

/// `body` in the chunked framing, in chunks of at most `piece` bytes, with the last chunk.
inline std::string chunked(const std::string& body, std::size_t piece) {
    std::string out;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        const std::string chunk = body.substr(at, piece);
        std::array<char, 16> size{};
        char* end = std::to_chars(size.begin(), size.end(), chunk.size(), 16).ptr;
        out += std::string(size.begin(), end) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

/// "HTTP/1.1 STATUS" with a Location and a body of its own.
inline std::string redirect_reply(const std::string& status, const std::string& location,
                                  const std::string& body = {}, const std::string& headers = {}) {
    return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// Every "Cookie:" line of a request as it arrived, each with its CR LF.
inline std::string cookie_lines(const std::string& request) {
    std::string lines;
    for (std::size_t at = request.find("\r\nCookie:"); at != std::string::npos;
         at = request.find("\r\nCookie:", at + 2)) {
        lines += request.substr(at + 2, request.find("\r\n", at + 2) - at);
    }
    return lines;
}

/// The default header lines, as sent when the caller's header text has none of them.
inline const std::string default_lines_before_content_type =
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n"
    "Accept: text/html, application/xhtml+xml, */*\r\n"
    "Accept-Encoding: gbk, GB2312\r\n"
    "Accept-Language: zh-cn\r\n";
inline const std::string default_lines =
    default_lines_before_content_type + "Cache-Control: no-cache\r\n";
