// What http_request sends: request line, header text, body, as a raw server receives them.

#include "http_request.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

// Each test gets a server that answers one "ok". sent() makes the call and hands back the raw
// request bytes the server received.
class HttpRequestSent : public ::testing::Test {
  protected:
    RawHttpServer server_{RawReply{{raw_response("ok")}}};

    /// Makes the call and returns the bytes of the one request that arrived.
    std::string sent(HttpRequestParams request) {
        HttpResponse response;
        const Text body = http_request(request, response);
        // The status is printed in UTF-8 on failure, since status_out is in code page 936.
        EXPECT_EQ(body, Text("ok")) << gbk_to_utf8(response.status_out);
        const auto requests = server_.requests();
        // An empty string when not exactly one request arrived makes the caller's comparison fail
        // instead of indexing past the end.
        return requests.size() == 1 ? requests.front() : std::string();
    }
};

// The request line carries braces, quotes and colons from the query unescaped. The caller's lines
// follow Host with their names normalised ("referer" becomes "Referer"), and then come
// default_lines and the blank line, with nothing else added.
TEST_F(HttpRequestSent, FetchCallSendsTheDefaultsAfterTheCallersLinesAndNothingElse) {
    HttpRequestParams request = request_to(server_.url(R"(/live/detail?data={"id":"7"}&t=1:2)"));
    request.headers_in = Text("referer: https://example.test/\r\nX-Token: abc");
    // Host includes the port, because the server listens on a chosen local port.
    EXPECT_EQ(sent(request),
              "GET /live/detail?data={\"id\":\"7\"}&t=1:2 HTTP/1.1\r\n"
              "Host: 127.0.0.1:" +
                  std::to_string(server_.port()) +
                  "\r\n"
                  "Referer: https://example.test/\r\n"
                  "X-Token: abc\r\n" +
                  default_lines + "\r\n");
}

// An empty optional leaves that request field at its default; expected_lines is everything after
// the Host line.
struct HeaderCase {
    const char* what;
    HttpMethod method;
    const char* headers_in;
    const char* cookies_in;
    std::optional<bool> add_default_headers;
    std::optional<bool> normalise_header_names;
    std::string expected_lines;
};

TEST(HttpRequestHeaders, HeaderTextFollowsTheDefaultNormaliseKeepAliveAndCookieRules) {
    // These pieces make up the default header lines. A default line is left out when the caller's
    // text already holds a line that counts as that header.
    const std::string ua =
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)\r\n";
    const std::string rest = "Accept-Encoding: gbk, GB2312\r\nAccept-Language: zh-cn\r\n";
    const std::string accept = "Accept: text/html, application/xhtml+xml, */*\r\n";
    const std::string cache = "Cache-Control: no-cache\r\n";
    // By these cases, a caller's header counts only in the form "Name: " with a blank, except
    // Content-Type, which counts without one. Defaults then fill the gaps, and POST alone gains a
    // content type. With defaults off, only a lower-case "Connection: keep-alive" followed by
    // another line is removed. cookies_in becomes a Cookie line after the other lines unless the
    // caller's text already has one.
    const std::vector<HeaderCase> cases = {
        {"a lower-case user agent counts",
         0,
         "user-agent: x",
         "",
         {},
         {},
         "User-Agent: x\r\n" + accept + rest + cache},
        {"an accept line without blank does not count",
         0,
         "Accept:text/plain",
         "",
         {},
         {},
         "Accept:text/plain\r\n" + ua + accept + rest + cache},
        {"X-Accept counts as accept",
         0,
         "X-Accept: 1",
         "",
         {},
         {},
         "X-Accept: 1\r\n" + ua + rest + cache},
        {"POST adds a content type",
         1,
         "",
         "",
         {},
         {},
         default_lines_before_content_type + "Content-Type: application/x-www-form-urlencoded\r\n" +
             cache},
        {"a content type without blank counts",
         1,
         "content-type:text/plain",
         "",
         {},
         {},
         "Content-Type:text/plain\r\n" + ua + accept + rest + cache},
        {"PUT adds no content type", 3, "", "", {}, {}, default_lines},
        {"keep-alive before another line goes",
         0,
         "Connection: keep-alive\r\nX-A: 1",
         "",
         false,
         {},
         "X-A: 1\r\n"},
        {"Keep-Alive in capitals stays",
         0,
         "Connection: Keep-Alive\r\nX-A: 1",
         "",
         false,
         {},
         "Connection: Keep-Alive\r\nX-A: 1\r\n"},
        {"keep-alive ending the text stays",
         0,
         "X-A: 1\r\nConnection: keep-alive",
         "",
         false,
         {},
         "X-A: 1\r\nConnection: keep-alive\r\n"},
        {"names are left alone when normalising is off", 0, "x-lower: 1", "", false, false,
         "x-lower: 1\r\n"},
        {"lines without colon are dropped when normalising",
         0,
         "junk\r\nX-A: 1",
         "",
         false,
         {},
         "X-A: 1\r\n"},
        {"a cookie list becomes a cookie line",
         0,
         "",
         "a=1; b=2",
         false,
         {},
         "Cookie: a=1; b=2\r\n"},
        {"a cookie list goes out as given, empty items and closing separator too",
         0,
         "",
         "; a=1; ; b=2; ",
         false,
         {},
         "Cookie: ; a=1; ; b=2; \r\n"},
        {"a cookie line passes unchanged", 0, "", "Cookie: a=1", false, {}, "Cookie: a=1\r\n"},
        {"the caller's cookie line wins", 0, "cookie: z=9", "a=1", false, {}, "Cookie: z=9\r\n"},
        {"cookie line after unnormalised lines", 0, "x-a: 1", "a=1", false, false,
         "x-a: 1\r\nCookie: a=1\r\n"},
        {"nothing at all", 0, "", "", false, {}, ""},
    };
    for (const auto& c : cases) {
        RawHttpServer server{RawReply{{raw_response("ok")}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.method = c.method;
        request.headers_in = Text(c.headers_in);
        request.cookies_in = Text(c.cookies_in);
        // Assigning the optional as a whole means that an empty case value restores the default
        // rather than forcing false.
        request.add_default_headers = c.add_default_headers;
        request.normalise_header_names = c.normalise_header_names;
        HttpResponse response;
        http_request(request, response);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U) << c.what;
        std::string lines = lines_after_host(requests.front());
        // Framing that the body brings is not part of the header text.
        if (const std::size_t at = lines.find("Content-Length: 0\r\n"); at != std::string::npos) {
            // 19 is the length of "Content-Length: 0\r\n": 16 for the name, colon and blank, 1 for
            // the digit, 2 for CRLF.
            lines.erase(at, 19);
        }
        EXPECT_EQ(lines, c.expected_lines) << c.what;
    }
}

// Method values 0 to 7 select the eight verbs; 8 and -1, outside that range, fall back to GET.
TEST(HttpRequestVerbs, EachMethodValueSendsItsVerb) {
    const std::vector<std::pair<HttpMethod, std::string>> verbs = {
        {0, "GET"},    {1, "POST"},  {2, "HEAD"},    {3, "PUT"}, {4, "OPTIONS"},
        {5, "DELETE"}, {6, "TRACE"}, {7, "CONNECT"}, {8, "GET"}, {-1, "GET"}};
    for (const auto& [method, verb] : verbs) {
        RawHttpServer server{RawReply{{raw_response("ok")}}};
        HttpRequestParams request = request_to(server.url("/v"));
        request.method = method;
        // Defaults are off so the request stays minimal; only the request line is checked.
        request.add_default_headers = false;
        HttpResponse response;
        const Text body = http_request(request, response);
        EXPECT_EQ(response.status_out, Text("200 OK")) << method;
        // A HEAD response has no body, whatever length it announces.
        EXPECT_EQ(body, Text(method == 2 ? "" : "ok")) << method;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U) << method;
        EXPECT_TRUE(requests.front().starts_with(verb + " /v HTTP/1.1\r\n")) << requests.front();
    }
}

TEST_F(HttpRequestSent, BodyBytesWinOverBodyTextAndGoByteForByte) {
    HttpRequestParams request = request_to(server_.url("/up"));
    request.method = 1;
    request.add_default_headers = false;
    request.body_text = Text("ignored");
    // Large enough that a client could ask to confirm before sending it.
    std::string bytes(2 * 1024 * 1024 + 3, 'x');
    // The std::string is built with an explicit length of 6 so that the embedded zero byte
    // survives.
    bytes.replace(0, 6, std::string("a\0b\xff\r\n", 6));
    request.body_bytes = Bytes(bytes);
    const std::string with_bytes = sent(request);
    // Only the length follows Host. With defaults off there is no content type, and no line asking
    // the server to confirm first, despite the 2 MiB body (2,097,152 + 3 = 2,097,155).
    EXPECT_EQ(lines_after_host(with_bytes), "Content-Length: 2097155\r\n");
    // The body follows the blank line unchanged, zero byte, 0xff and CRLF included.
    EXPECT_TRUE(with_bytes.ends_with("\r\n\r\n" + bytes));
}

TEST(HttpRequestBody, TextBodyGoesWithoutTerminatorAndAnEmptyPostSaysLengthZero) {
    RawHttpServer server{RawReply{{raw_response("ok")}}};
    HttpRequestParams text = request_to(server.url("/"));
    text.method = 1;
    text.add_default_headers = false;
    // The text goes out in code page 936 without a terminating zero: "name=" is 5 bytes and the
    // two characters add 4, giving Content-Length 9.
    text.body_text = text_literal("name=直播");
    HttpResponse response;
    http_request(text, response);
    HttpRequestParams empty = request_to(server.url("/"));
    empty.method = 1;
    empty.add_default_headers = false;
    // A POST with neither body_bytes nor body_text still announces an empty body, as the check on
    // the second request shows.
    http_request(empty, response);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_TRUE(requests[0].ends_with("\r\nContent-Length: 9\r\n\r\nname=\xd6\xb1\xb2\xa5"))
        << requests[0];
    EXPECT_TRUE(requests[1].ends_with("\r\nContent-Length: 0\r\n\r\n")) << requests[1];
}

// The path and query go out as given: dot segments and %41 are kept, and the fragment is dropped.
// An empty path becomes "/" and, with no path, the query is dropped. Blanks become %20 and
// non-ASCII characters are percent-encoded.
TEST(HttpRequestUrl, ObjectNameIsThePathAndQueryAsTheUrlGaveThem) {
    // What follows the host in the URL (UTF-8 here, code page 936 in the call) and the
    // request line it gives.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "GET / HTTP/1.1"},
        {"?q=1", "GET / HTTP/1.1"},
        {"/a/../b/./c?x=%41&y={\"k\":[1]}", "GET /a/../b/./c?x=%41&y={\"k\":[1]} HTTP/1.1"},
        {"/p#fragment", "GET /p HTTP/1.1"},
        {"/a b?c d", "GET /a%20b?c%20d HTTP/1.1"},
        {"/直播", "GET /%E7%9B%B4%E6%92%AD HTTP/1.1"},
    };
    for (const auto& [rest, line] : cases) {
        RawHttpServer server{RawReply{{raw_response("ok")}}};
        // The URL is built by hand rather than through request_to, so each suffix is appended
        // exactly as written.
        HttpRequestParams request;
        // The whole URL is converted to code page 936, the form the call takes.
        request.url = utf8_to_gbk("http://127.0.0.1:" + std::to_string(server.port()) + rest);
        HttpResponse response;
        http_request(request, response);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1U) << rest;
        EXPECT_TRUE(requests.front().starts_with(line + "\r\n")) << requests.front();
    }
}

}  // namespace
