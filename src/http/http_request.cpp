#include "http_request.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "charset.h"
#include "cookie_list.h"
#include "gui_runtime.h"
#include "header_lines.h"
#include "regex_object.h"
#include "text_slicing.h"
#include "transport.h"
#include "transport_limits.h"

namespace {

constexpr const char* parse_url_failed = "701 解析URL地址失败!";
constexpr const char* session_failed = "702 创建WinHttp会话失败!";
constexpr const char* request_failed = "704 创建WinHttp请求失败!";
constexpr const char* credentials_failed = "707 设置代理凭证失败!";
constexpr const char* cookies_off_failed = "708 禁止自动设置Cookies失败!";
constexpr const char* redirects_off_failed = "709 重定向设置失败!";
constexpr const char* headers_failed = "710 设置协议头失败!";
constexpr const char* send_failed = "711 发送请求失败!";
constexpr const char* no_response = "712 服务器未响应!";
constexpr const char* read_failed = "713 读取数据失败!";
constexpr const char* no_support = "700 当前系统不支持WinHttp服务!";

constexpr std::array<const char*, 8> verbs = {"GET",     "POST",   "HEAD",  "PUT",
                                              "OPTIONS", "DELETE", "TRACE", "CONNECT"};

struct DefaultHeader {
    const char* sought;
    const char* line;
    bool post_only;
};

// Tested and appended in this order. A header counts as present when its sought text occurs
// anywhere, case ignored; only "Content-Type:" lacks the blank after its colon.
constexpr std::array<DefaultHeader, 6> default_headers = {{
    {"User-Agent: ",
     "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", false},
    {"Accept: ", "Accept: text/html, application/xhtml+xml, */*", false},
    {"Accept-Encoding: ", "Accept-Encoding: gbk, GB2312", false},
    {"Accept-Language: ", "Accept-Language: zh-cn", false},
    {"Content-Type:", "Content-Type: application/x-www-form-urlencoded", true},
    {"Cache-Control: ", "Cache-Control: no-cache", false},
}};

/// The largest body kept, and the largest text made of it: the transport's ceiling. A body is
/// held about twice over while it becomes the bytes and the text handed back, so a server that
/// sends without end, or a few gigabytes, would otherwise take all the memory there is and end
/// the program; a live-stream API answers in kilobytes, and pages rarely pass a few megabytes.
constexpr std::size_t max_body_bytes = transport_limits::max_body_bytes;

constexpr const char* charset_pattern = "<meta.+?charset=[^\\w]?([-\\w]+)";

/// Milliseconds for each wait: `seconds` when 1 or more (clamped to what 32 bits hold, so a
/// huge value cannot wrap to a negative one), otherwise 30 s.
int wait_milliseconds(std::int32_t seconds) {
    if (seconds < 1) {
        return 30000;
    }
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{seconds} * 1000,
                                                   std::numeric_limits<std::int32_t>::max()));
}

/// Reads the whole body onto the end of `received`. False when the read broke off: the
/// transport failed, the body passed `max_body_bytes`, or there was no room for it.
bool read_body(TransportRequest& transport, Bytes& received) {
    std::string& data = received.str();
    try {
        // Room for the whole body at once: growing step by step would copy it over and over.
        if (const auto declared = transport.declared_body_size()) {
            data.reserve(std::min(*declared, max_body_bytes));
        }
        while (true) {
            std::size_t available = 0;
            transport.query_data_available(available);
            if (available < 1) {
                return true;
            }
            if (data.size() == max_body_bytes) {
                return false;
            }
            const std::size_t wanted = std::min(available, max_body_bytes - data.size());
            // Read straight onto the end of the body rather than through a buffer of its own.
            const std::size_t before = data.size();
            data.resize(before + wanted);
            std::size_t read = 0;
            const bool read_ok = transport.read_data(data.data() + before, wanted, read);
            data.resize(before + read);
            if (!read_ok) {
                return false;
            }
        }
    } catch (const std::exception&) {
        return false;
    }
}

/// Leaves a failure text in `status_out`, handles the waiting window messages and gives
/// the empty body; the caller's handles close as it returns.
Text fail(HttpResponse& response, const char* status) {
    response.status_out = text_literal(status);
    process_events();
    return {};
}

/// The request's header text: the caller's lines, the missing default headers, the names
/// capitalised, a keep-alive line dropped and the cookie line added.
Text header_text(const HttpRequestParams& request, bool add_defaults, bool normalise) {
    const Text crlf("\r\n");
    Text headers = request.headers_in.empty() ? Text() : request.headers_in + crlf;
    if (add_defaults) {
        for (const auto& header : default_headers) {
            if (header.post_only && request.method != 1) {
                continue;
            }
            if (find_text(headers, Text(header.sought), 1, true) < 0) {
                headers += Text(header.line) + crlf;
            }
        }
    }
    if (normalise) {
        headers = normalise_header_lines(headers);
    }
    // Only a line followed by CR LF goes: one that ends the text stays.
    if (find_text(headers, Text("Connection")) > 0 &&
        header_value(headers, Text("Connection")) == Text("keep-alive")) {
        headers = replace_text(headers, Text("Connection: keep-alive\r\n"), Text());
    }
    // A "Cookie:" line of the caller's wins over `cookies_in`, which may itself be a line.
    // An item holding a line end would start a header line of its own: it is not sent.
    const Text cookies = without_broken_items(request.cookies_in);
    if (find_text(headers, Text("Cookie:"), 1, true) < 0 && !cookies.empty()) {
        if (find_text(cookies, Text("Cookie:"), 1, true) < 0) {
            headers += crlf + Text("Cookie: ") + cookies + crlf;
        } else {
            headers += crlf + cookies + crlf;
        }
    }
    return headers;
}

/// The cookie item of a "Set-Cookie" line: name=value without the attributes.
Text set_cookie_item(const Text& line) {
    if (find_text(line, Text(";")) > 0) {
        return trim(text_between(line, Text("Set-Cookie:"), Text(";")));
    }
    return trim(replace_text(line, Text("Set-Cookie:"), Text(), 1, 0, false));
}

/// The request, step by step. `step` names the failure text of the step under way (none
/// once the response is being read), for the failure that an exception becomes.
Text perform_request(HttpRequestParams& request, HttpResponse& response, const char*& step) {
    step = no_support;
    RegexObject charset_finder;
    const bool merge_received = request.merge_received_cookies.value_or(true);
    const bool add_defaults = request.add_default_headers.value_or(true);
    const bool normalise = request.normalise_header_names.value_or(true);

    if (!transport_supported()) {
        response.status_out = text_literal(no_support);
        return {};
    }

    step = parse_url_failed;
    UrlParts url;
    if (!crack_url(request.url, url)) {
        return fail(response, parse_url_failed);
    }
    // A URL without a path asks for "/", and then leaves a query after the host unsent.
    const Text object_name = url.path.empty() ? Text("/") : url.path + url.extra_info;

    step = session_failed;
    TransportSession session(request.proxy);
    if (!session.valid()) {
        return fail(response, session_failed);
    }
    session.set_timeout(wait_milliseconds(request.timeout_s));

    step = request_failed;
    const TransportConnection connection{session, url.host, url.port};
    const bool known_verb = request.method >= 0 && request.method < std::ssize(verbs);
    const Text verb(known_verb ? verbs[static_cast<std::size_t>(request.method)] : "GET");
    TransportRequest transport(connection, verb, object_name, url.secure);
    if (!transport.valid()) {
        return fail(response, request_failed);
    }

    step = credentials_failed;
    if (!request.user.empty() && !request.password.empty()) {
        transport.set_credentials(AuthTarget::server, request.user, request.password);
    }
    if (!request.proxy_user.empty() && !request.proxy_password.empty()) {
        transport.set_credentials(AuthTarget::proxy, request.proxy_user, request.proxy_password);
    }
    // Certificate errors are never ignored: the transport verifies every server.
    step = cookies_off_failed;
    if (request.cookies_in.empty()) {
        transport.disable_automatic_cookies();
    }
    step = redirects_off_failed;
    if (request.no_redirect) {
        transport.disable_redirects();
    }

    step = headers_failed;
    // An empty header text adds nothing, so it is not handed over.
    const Text headers_sent = header_text(request, add_defaults, normalise);
    if (!headers_sent.empty() && !transport.add_headers(headers_sent)) {
        return fail(response, headers_failed);
    }

    step = send_failed;
    Bytes body = request.body_bytes.empty() ? to_bytes(request.body_text) : request.body_bytes;
    if (!transport.send(std::move(body))) {
        return fail(response, send_failed);
    }
    step = no_response;
    if (!transport.receive_response()) {
        return fail(response, no_response);
    }

    step = nullptr;
    Bytes received;
    const bool read_broke_off = !read_body(transport, received);
    if (read_broke_off) {
        response.status_out = text_literal(read_failed);
    }

    Text headers;
    if (!transport.raw_headers(headers)) {
        process_events();
        return {};
    }
    response.headers_out = headers;
    if (!read_broke_off) {
        // The line end is sought byte for byte: a status line may end in a lead byte.
        const std::string& block = headers.bytes();
        const std::size_t line_end = block.size() < 9 ? std::string::npos : block.find("\r\n", 9);
        response.status_out =
            line_end == std::string::npos ? Text() : Text(block.substr(9, line_end - 9));
    }

    // A proxy's own answer sets no cookie and names no Location of the site's.
    const bool from_site = !transport.proxy_answer();
    for (const Text& line : header_block_lines(headers)) {
        if (from_site && text_before(line, Text(": ")) == Text("Set-Cookie")) {
            const Text item = set_cookie_item(line);
            // A lone CR inside a line would end it wherever the item is sent again.
            if (item.bytes().find_first_of("\r\n") == std::string::npos) {
                response.cookies_out += item + Text("; ");
            }
        }
        if (from_site && compare_text(text_left(line, 10), Text("Location: "), false) == 0) {
            response.location_out = text_mid(line, 11, text_length(line) - 10);
        }
        process_events();
    }

    if (text_right(response.cookies_out, 2) == Text("; ")) {
        response.cookies_out =
            text_left(response.cookies_out, text_length(response.cookies_out) - 2);
    }
    if (merge_received && !request.cookies_in.empty()) {
        response.cookies_out = merge_cookies(request.cookies_in, response.cookies_out);
    }

    response.body_bytes_out = std::move(received);
    const Bytes& reply = response.body_bytes_out;

    // The body becomes text once, either as read or in its declared charset, so that a large
    // one is never held as the bytes, a text as read and a re-decoded text at once.
    std::optional<Text> body_text;
    const Text head(std::string_view(reply.str()).substr(0, 1024));
    if (charset_finder.execute(Text(charset_pattern), head)) {
        const Text charset = charset_finder.submatch_text(1, 1);
        // A page in code page 936, under any of its names and in any case, is a Text as read:
        // the C library's converter would step past a pair that it cannot map and read its
        // second byte as a character of its own. A charset that no converter knows leaves the
        // text as read too.
        if (!charset.empty() && !names_code_page_936(charset)) {
            try {
                // A text can be several times its bytes (a byte may be four characters), so
                // it is held to the body's ceiling as a decoding layer is: one that would
                // pass it is a failed read, with the text up to there.
                if (auto decoded = decode_charset(reply, charset, max_body_bytes)) {
                    body_text = std::move(decoded->text);
                    if (decoded->cut_short) {
                        response.status_out = text_literal(read_failed);
                    }
                }
            } catch (const std::exception&) {
                body_text = Text();  // as a conversion that fails: the bytes stay whole
            }
        }
        process_events();
    }

    process_events();
    return body_text ? std::move(*body_text) : to_text(reply);
}

}  // namespace

Text http_request(HttpRequestParams& request, HttpResponse& response) {
    const char* step = nullptr;
    try {
        return perform_request(request, response, step);
    } catch (...) {
        // Out of memory, mostly: the call fails as the step it happened in would, and the
        // program goes on. From the body on, a failure leaves no text of its own.
        try {
            if (step != nullptr) {
                fail(response, step);
            } else {
                process_events();
            }
        } catch (...) {
        }
        return {};
    }
}
