// Redirect corners: a Location that is only a fragment, and a first host written in a form of
// its own.

#include "http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

/// "HTTP/1.1 STATUS" with a Location and a body of its own.
std::string redirect_reply(const std::string& status, const std::string& location,
                           const std::string& body = {}, const std::string& headers = {}) {
    return "HTTP/1.1 " + status + "\r\nLocation: " + location + "\r\n" + headers +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

/// The request's `proxy` value that makes `server` the forward proxy.
Text proxy_of(const RawHttpServer& server) {
    return Text("127.0.0.1:" + std::to_string(server.port()));
}

TEST(HttpRequestRedirectCorners, ALocationOfOnlyAFragmentAsksForTheSameTargetAgain) {
    struct Case {
        const char* start;
        const char* location;
    };
    for (const Case& c :
         {Case{"/a/b/c?q=1", "#top"}, Case{"/a/b/c?q=1", "#"}, Case{"/a/./b/c", "#top"}}) {
        const std::string why = std::string(c.start) + " " + c.location;
        std::atomic<int> served{0};
        RawHttpServer server{[&served, &c](const std::string&) {
            return served++ == 0 ? RawReply{{redirect_reply("302 Found", c.location)}}
                                 : RawReply{{raw_response("arrived")}};
        }};
        HttpRequestParams request = request_to(server.url(c.start));
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << why;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << why;
        const std::string line = "GET " + std::string(c.start) + " HTTP/1.1\r\n";
        EXPECT_TRUE(requests[1].starts_with(line)) << why << "\n" << requests[1];
    }
}

TEST(HttpRequestRedirectCorners,
     TheFirstOriginKeepsItsCredentialsAndCookiesHoweverItsHostIsWritten) {
    RawHttpServer proxy{[](const std::string& request) {
        if (request.find("/end HTTP/1.1\r\n") != std::string::npos) {
            return RawReply{{raw_response("arrived")}};
        }
        return RawReply{{redirect_reply("302 Found", "/end", "", "Set-Cookie: hop=1\r\n")}};
    }};
    for (const char* host : {"127.0.0.1", "127.1", "[::1]", "[0:0::1]"}) {
        const std::string start = std::string("http://") + host + ":8080/start";
        HttpRequestParams request = request_to(start);
        request.proxy = proxy_of(proxy);
        request.cookies_in = Text("mine=1");
        request.user = Text("u");
        request.password = Text("p");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << host;
        const auto requests = proxy.requests();
        ASSERT_GE(requests.size(), 2U) << host;
        const std::string& second = requests.back();
        EXPECT_NE(second.find("\r\nAuthorization: Basic dTpw\r\n"), std::string::npos)
            << host << "\n"
            << second;
        EXPECT_NE(second.find("\r\nCookie: hop=1; mine=1\r\n"), std::string::npos) << host << "\n"
                                                                                   << second;
    }
}

}  // namespace
