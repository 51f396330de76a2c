// How http_request follows redirects, hop by hop: which statuses and schemes it follows,
// what verb and body each hop carries, and which cookies and credentials go where.

#include "http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_fixture.h"
#include "local_http_server.h"
#include "raw_http_server.h"
#include "test_certificates.h"

namespace {

/// Answers "/end" with "arrived" and anything else with `first`.
RawHttpServer::Responder first_then_end(const std::string& first) {
    // The match on " /end ", with spaces, finds /end in the request line; every other request gets
    // the same canned first answer.
    return [first](const std::string& request) {
        if (request.find(" /end ") != std::string::npos) {
            return RawReply{{raw_response("arrived")}};
        }
        return RawReply{{first}};
    };
}

// Only 301, 302, 303, 307 and 308 are followed; 300, 304 and 305 come back as the final response,
// with their body, status, Location and headers intact.
TEST(HttpRequestRedirects, FollowsOnlyTheFiveRedirectStatusesEveryOtherIsTheFinalResponse) {
    struct Case {
        const char* status;
        bool followed;
        const char* body;  // what a final response delivers
    };
    for (const Case& c :
         {Case{"301 Moved Permanently", true, ""}, Case{"302 Found", true, ""},
          Case{"303 See Other", true, ""}, Case{"307 Temporary Redirect", true, ""},
          Case{"308 Permanent Redirect", true, ""}, Case{"300 Multiple Choices", false, "choose"},
          Case{"304 Not Modified", false, ""}, Case{"305 Use Proxy", false, "use the proxy"}}) {
        // The third argument of redirect_reply is the redirect's body, empty for the statuses that
        // are followed.
        RawHttpServer server{first_then_end(redirect_reply(c.status, "/end", c.body))};
        HttpRequestParams request = request_to(server.url("/start"));
        HttpResponse response;
        const Text body = http_request(request, response);
        if (c.followed) {
            EXPECT_EQ(body, Text("arrived")) << c.status;
            EXPECT_EQ(response.status_out, Text("200 OK")) << c.status;
            EXPECT_EQ(server.requests().size(), 2U) << c.status;
        } else {
            EXPECT_EQ(body, Text(c.body)) << c.status;
            // body_bytes_out holds the raw bytes; the 304 case checks that an empty body stays
            // empty.
            EXPECT_EQ(response.body_bytes_out, Bytes(std::string(c.body))) << c.status;
            EXPECT_EQ(response.status_out, Text(c.status)) << c.status;
            // location_out is filled even when the redirect is not followed.
            EXPECT_EQ(response.location_out, Text("/end")) << c.status;
            EXPECT_TRUE(
                response.headers_out.bytes().starts_with("HTTP/1.1 " + std::string(c.status)))
                << c.status;
            EXPECT_EQ(server.requests().size(), 1U) << c.status;
        }
    }
}

// Non-http schemes and an unparsable host are never tried, so the 302 itself, with its body, is
// what the caller gets.
TEST(HttpRequestRedirects, ARefusedTargetLeavesTheRedirectAsTheResponseBodyAndAll) {
    for (const char* location :
         {"file:///etc/passwd", "ftp://127.0.0.1/x", "gopher://127.0.0.1/x", "dict://127.0.0.1/x",
          "mailto:someone@example.com", "http://[broken/"}) {
        RawHttpServer server{
            first_then_end(redirect_reply("302 Found", location, "moved here, see"))};
        HttpRequestParams request = request_to(server.url("/start"));
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("moved here, see")) << location;
        EXPECT_EQ(response.status_out, Text("302 Found")) << location;
        EXPECT_EQ(response.location_out, Text(location)) << location;
        EXPECT_EQ(server.requests().size(), 1U) << location;
    }
}

// The chain goes from http to https and back to http; the last step is refused, so the https hop's
// 302 is the response.
TEST(HttpRequestRedirects, NeverFromHttpsToHttpOnAnyHop) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    LocalHttpServer plain_end([](const httplib::Request&, httplib::Response& response) {
        response.set_content("in the clear", "text/plain");
    });
    // http -> https -> http: the https hop sets a Secure cookie and sends the chain back to
    // http, which is not followed.
    LocalHttpServer secure(
        [&plain_end](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "only_tls=1; Secure; path=/");
            response.set_redirect(plain_end.url("/end"));
            response.set_content("moved", "text/plain");
        },
        certificates);
    LocalHttpServer plain_start([&secure](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(secure.url("/middle"));
    });
    HttpRequestParams request = request_to(plain_start.url("/start"));
    request.cookies_in = Text("mine=1");
    // With merging off, cookies_out holds only the received cookie, without the caller's mine=1.
    request.merge_received_cookies = false;
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("moved"));
    EXPECT_EQ(response.status_out, Text("302 Found"));
    EXPECT_EQ(response.location_out, Text(plain_end.url("/end")));
    EXPECT_EQ(response.cookies_out, Text("only_tls=1"));
    EXPECT_EQ(secure.requests().size(), 1U);
    // plain_end received nothing, so the Secure cookie never travelled in the clear.
    EXPECT_TRUE(plain_end.requests().empty());
}

// A 303 makes every method except HEAD a bodiless GET; 301 and 302 turn only POST into GET and
// keep PUT and DELETE with their body; 307 and 308 keep both.
TEST(HttpRequestRedirects, EachHopCarriesTheVerbAndBodyItsStatusLeaves) {
    struct Case {
        HttpMethod method;
        const char* status;
        const char* expected_start;  // of the second request
        bool body_again;
    };
    // 0 GET, 1 POST, 2 HEAD, 3 PUT, 5 DELETE.
    for (const Case& c : {
             Case{5, "303 See Other", "GET /end ", false},
             Case{3, "303 See Other", "GET /end ", false},
             Case{1, "303 See Other", "GET /end ", false},
             Case{2, "303 See Other", "HEAD /end ", false},
             Case{1, "301 Moved Permanently", "GET /end ", false},
             Case{1, "302 Found", "GET /end ", false},
             Case{3, "302 Found", "PUT /end ", true},
             Case{3, "301 Moved Permanently", "PUT /end ", true},
             Case{5, "302 Found", "DELETE /end ", true},
             Case{1, "307 Temporary Redirect", "POST /end ", true},
             Case{1, "308 Permanent Redirect", "POST /end ", true},
             Case{3, "307 Temporary Redirect", "PUT /end ", true},
         }) {
        // The method is printed as its number, matching the key in the comment above.
        const std::string why = std::to_string(c.method) + " " + c.status;
        RawHttpServer server{first_then_end(redirect_reply(c.status, "/end"))};
        HttpRequestParams request = request_to(server.url("/start"));
        request.method = c.method;
        request.body_text = Text("payload");
        HttpResponse response;
        http_request(request, response);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << why;
        const std::string& second = requests[1];
        EXPECT_TRUE(second.starts_with(c.expected_start)) << why << "\n" << second;
        // 7 is the length of "payload"; the line is present exactly when the body is sent again.
        const bool has_length = second.find("\r\nContent-Length: 7\r\n") != std::string::npos;
        EXPECT_EQ(has_length, c.body_again) << why << "\n" << second;
        // A repeated body ends the request after the blank line; otherwise the blank line ends it.
        EXPECT_EQ(second.ends_with("\r\n\r\npayload"), c.body_again) << why << "\n" << second;
        if (!c.body_again) {
            EXPECT_TRUE(second.ends_with("\r\n\r\n")) << why << "\n" << second;
        }
    }
}

// The caller's own Content-Length in headers_in is dropped along with a body that 302 or 303
// drops, but kept with the POST after a 307; X-Kept stays in every case.
TEST(HttpRequestRedirects, ABodyThatARedirectDropsTakesTheCallersFramingLinesAlong) {
    struct Case {
        const char* status;
        const char* expected_second;  // its start and the lines after the Host line
    };
    for (const Case& c : {Case{"303 See Other", "GET /end HTTP/1.1|X-Kept: 1\r\n"},
                          Case{"302 Found", "GET /end HTTP/1.1|X-Kept: 1\r\n"},
                          Case{"307 Temporary Redirect",
                               "POST /end HTTP/1.1|Content-Length: 3\r\nX-Kept: 1\r\n"}}) {
        RawHttpServer server{first_then_end(redirect_reply(c.status, "/end"))};
        HttpRequestParams request = request_to(server.url("/start"));
        request.method = 1;
        request.body_text = Text("abc");
        request.headers_in = Text("Content-Length: 3\r\nX-Kept: 1");
        request.add_default_headers = false;
        request.timeout_s = 2;  // a server left waiting for the body answers nothing
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << c.status;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << c.status;
        const std::string& second = requests[1];
        // The request line, "|" and the lines after Host make one string, so a single comparison
        // covers both the verb and the surviving headers.
        EXPECT_EQ(second.substr(0, second.find("\r\n")) + "|" + lines_after_host(second),
                  c.expected_second)
            << c.status;
    }
}

TEST(HttpRequestRedirects, ALargeBodyLeftOnAHopNeverReachesTheNext) {
    // 3 << 20 is 3,145,728 bytes, larger than one read, so any leftover of this body would mix
    // into the next hop's answer.
    std::string left(std::size_t{3} << 20, 'L');
    std::string final_body(std::size_t{3} << 20, 'F');
    // Each 4096-byte block starts with its own letter, e.g. block 1 at offset 4096 gets 'b', so
    // shifted or mixed data cannot compare equal.
    for (std::size_t at = 0; at < final_body.size(); at += 4096) {
        final_body[at] = static_cast<char>('a' + (at / 4096) % 26);
    }
    for (const char* status : {"302 Found", "307 Temporary Redirect"}) {
        RawHttpServer server{[&](const std::string& request) {
            if (request.find(" /end ") != std::string::npos) {
                return RawReply{{raw_response(final_body)}};
            }
            return RawReply{{redirect_reply(status, "/end", left)}};
        }};
        HttpRequestParams request = request_to(server.url("/start"));
        HttpResponse response;
        http_request(request, response);
        EXPECT_EQ(response.status_out, Text("200 OK")) << status;
        // EXPECT_TRUE with == prints only the size on failure, not megabytes of data.
        EXPECT_TRUE(response.body_bytes_out.str() == final_body)
            << status << ": " << response.body_bytes_out.str().size() << " bytes";
    }
}

// In the first case the hop's hop=1 replaces the caller's hop=0; in the second the caller's Cookie
// line wins over cookies_in, so c=1 is gone and own=2 joins hop=1.
TEST(HttpRequestRedirects, HopCookiesAndTheCallersGoInOneCookieLine) {
    struct Case {
        const char* why;
        const char* cookies_in;
        const char* headers_in;
        std::string expected;  // the second request's Cookie lines
    };
    for (const Case& c : {
             Case{"cookies_in", "mine=1; hop=0", "", "Cookie: hop=1; mine=1\r\n"},
             Case{"the caller's Cookie line", "c=1", "Cookie: own=2", "Cookie: hop=1; own=2\r\n"},
         }) {
        RawHttpServer server{first_then_end(
            redirect_reply("302 Found", "/end", "", "Set-Cookie: hop=1; path=/\r\n"))};
        HttpRequestParams request = request_to(server.url("/start"));
        request.cookies_in = Text(c.cookies_in);
        request.headers_in = Text(c.headers_in);
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << c.why;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << c.why;
        EXPECT_EQ(cookie_lines(requests[1]), c.expected) << c.why << "\n" << requests[1];
    }
}

// The redirect goes to another server port, so the second request is to a different origin.
TEST(HttpRequestRedirects, TheCallersCookieLineAndCredentialsStayWithTheirOrigin) {
    RawHttpServer elsewhere{RawReply{{raw_response("arrived")}}};
    RawHttpServer origin{first_then_end(
        redirect_reply("302 Found", elsewhere.url("/there"), "", "Set-Cookie: hop=1\r\n"))};
    HttpRequestParams request = request_to(origin.url("/start"));
    request.cookies_in = Text("mine=1");
    request.headers_in = Text("X-Mine: kept");
    request.user = Text("u");
    request.password = Text("p");
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("arrived"));
    ASSERT_EQ(origin.requests().size(), 1U);
    EXPECT_NE(origin.requests()[0].find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos);
    EXPECT_EQ(cookie_lines(origin.requests()[0]), "Cookie: mine=1\r\n");
    ASSERT_EQ(elsewhere.requests().size(), 1U);
    const std::string there = elsewhere.requests()[0];
    EXPECT_NE(there.find("\r\nX-Mine: kept\r\n"), std::string::npos) << there;
    // The second origin gets the caller's other header but no credentials and not the caller's
    // mine=1, only the hop cookie.
    EXPECT_EQ(there.find("Authorization"), std::string::npos) << there;
    // A cookie without a Domain goes back only to the host that set it; both are 127.0.0.1.
    EXPECT_EQ(cookie_lines(there), "Cookie: hop=1\r\n") << there;
}

// Through a proxy the hosts stay names; a change of host or of port drops the caller's
// Authorization or Cookie line, a relative Location keeps it, and the header name's case makes no
// difference.
TEST(HttpRequestRedirects, TheCallersAuthorizationAndCookieLinesGoOnlyToTheFirstOrigin) {
    struct Case {
        const char* header;    // the caller's line
        const char* location;  // where http://good.test/start sends the request
        bool carried;          // whether the line reaches the second hop
    };
    for (const Case& c : {
             Case{"Authorization: Bearer SECRET", "http://evil.test/end", false},
             Case{"authorization: Bearer SECRET", "http://good.test:8080/end", false},
             Case{"Authorization: Bearer SECRET", "/end", true},
             Case{"Cookie: own=2", "http://evil.test/end", false},
             // The proxy's own credentials, which every hop passes through.
             Case{"Proxy-Authorization: Basic cHJveHk6cHc=", "http://evil.test/end", true},
         }) {
        const std::string why = std::string(c.header) + " -> " + c.location;
        RawHttpServer proxy{[&c](const std::string& request) {
            if (request.starts_with("GET http://good.test/start ")) {
                return RawReply{{redirect_reply("302 Found", c.location)}};
            }
            return RawReply{{raw_response("arrived")}};
        }};
        HttpRequestParams request = request_to("http://good.test/start");
        request.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
        request.headers_in = Text(c.header);
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << why;
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), 2U) << why;
        // Matching on the text from ':' onward finds the line however its name is capitalised.
        const std::string value = std::string(c.header).substr(std::string(c.header).find(':'));
        EXPECT_NE(requests[0].find(value + "\r\n"), std::string::npos) << why << "\n"
                                                                       << requests[0];
        EXPECT_EQ(requests[1].find(value + "\r\n") != std::string::npos, c.carried) << why << "\n"
                                                                                    << requests[1];
    }
}

// Each Set-Cookie is tested on a one-host chain, over TLS only where secure_chain is set, to see
// whether the cookie is sent to /end.
TEST(HttpRequestRedirects, CookiesOfTheChainFollowTheCookieRules) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    struct Case {
        const char* set_cookie;
        bool secure_chain;
        bool carried;
    };
    for (const Case& c : {
             Case{"plain=1", false, true},
             Case{"plain=1; Path=/end", false, true},
             Case{"elsewhere=1; Path=/other", false, false},
             Case{"gone=1; Max-Age=0", false, false},
             Case{"gone=1; Expires=Thu, 01 Jan 1970 00:00:00 GMT", false, false},
             Case{"foreign=1; Domain=example.com", false, false},
             Case{"own_domain=1; Domain=127.0.0.1", false, true},
             Case{"insecure_origin=1; Secure", false, false},
             Case{"tls=1; Secure", true, true},
         }) {
        const auto handler = [&c](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/start") {
                response.set_header("Set-Cookie", c.set_cookie);
                response.set_redirect("/end");
            } else {
                response.set_content("arrived", "text/plain");
            }
        };
        // A pointer lets one variable hold either a plain or a TLS server, since they are built by
        // different constructors.
        const std::unique_ptr<LocalHttpServer> server =
            c.secure_chain ? std::make_unique<LocalHttpServer>(handler, certificates)
                           : std::make_unique<LocalHttpServer>(handler);
        HttpRequestParams request = request_to(server->url("/start"));
        request.cookies_in = Text("mine=1");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << c.set_cookie;
        const auto requests = server->requests();
        ASSERT_EQ(requests.size(), 2U) << c.set_cookie;
        // The expected item is the cookie's name=value, the text before its first ';'.
        const std::string item =
            std::string(c.set_cookie).substr(0, std::string(c.set_cookie).find(';'));
        // mine=1 from cookies_in means the second request always has a Cookie line, so find()
        // finds an entry.
        const std::string cookie = requests[1].headers.find("Cookie")->second;
        // A carried hop cookie comes before the caller's, e.g. "tls=1; mine=1".
        EXPECT_EQ(cookie, c.carried ? item + "; mine=1" : "mine=1") << c.set_cookie;
    }
}

TEST(HttpRequestRedirects, NoProxyConnectionLineGoesToTheProxy) {
    RawHttpServer proxy{[](const std::string& request) {
        if (request.starts_with("GET http://origin.test/end ")) {
            return RawReply{{raw_response("arrived")}};
        }
        return RawReply{{redirect_reply("302 Found", "/end")}};
    }};
    HttpRequestParams request = request_to("http://origin.test/start");
    request.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("arrived"));
    // A tunnel's CONNECT goes without one as well; nothing answers it here.
    HttpRequestParams tunnelled = request_to("https://origin.test/");
    tunnelled.proxy = request.proxy;
    // A 1 s timeout keeps this call short; only the CONNECT it sends is checked.
    tunnelled.timeout_s = 1;
    http_request(tunnelled, response);
    const auto requests = proxy.requests();
    ASSERT_EQ(requests.size(), 3U);
    // The third request is the CONNECT, with 443 filled in as the https default port.
    EXPECT_TRUE(requests[2].starts_with("CONNECT origin.test:443 ")) << requests[2];
    for (const std::string& sent : requests) {
        EXPECT_EQ(sent.find("Proxy-Connection"), std::string::npos) << sent;
    }
}

}  // namespace
