// Which domains a cookie set along a redirect chain may claim: never a public suffix, so
// that one site cannot plant a cookie for every site under "com" or "co.uk".

#include "http_request.h"

#include <gtest/gtest.h>

#include <string>

#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

TEST(HttpRequestCookieDomains, APublicSuffixIsNoCookieDomainUnlessItIsTheHostItself) {
    struct Case {
        const char* from;
        const char* set_cookie;
        const char* to;
        std::string expected;  // the Cookie lines of the request to `to`
    };
    for (const Case& c : {
             Case{"http://evil.com/", "sid=attacker; Domain=com", "http://bank.com/", ""},
             Case{"http://evil.com/", "sid=attacker; Domain=.COM", "http://bank.com/", ""},
             Case{"http://evil.co.uk/", "sid=attacker; Domain=co.uk", "http://bank.co.uk/", ""},
             // A top-level name that is not listed counts as a suffix all the same.
             Case{"http://shop.test/", "sid=attacker; Domain=test", "http://bank.test/", ""},
             // Names that the list keeps for hosting services' customers.
             Case{"http://evil.github.io/", "sid=attacker; Domain=github.io",
                  "http://bank.github.io/", ""},
             // The suffix's own host keeps the cookie for itself alone.
             Case{"http://co.uk/", "sid=own; Domain=co.uk", "http://co.uk/next",
                  "Cookie: sid=own; mine=1\r\n"},
             Case{"http://co.uk/", "sid=own; Domain=co.uk", "http://www.co.uk/", ""},
             Case{"http://a.example.org/", "sid=shared; Domain=example.org",
                  "http://b.example.org/", "Cookie: sid=shared\r\n"},
             // A name written in full, with the root's dot, is under the same suffix.
             Case{"http://evil.co.uk./", "sid=attacker; Domain=co.uk.", "http://bank.co.uk./", ""},
             Case{"http://evil.co.uk../", "sid=attacker; Domain=co.uk..", "http://bank.co.uk../",
                  ""},
             Case{"http://co.uk./", "sid=own; Domain=co.uk.", "http://www.co.uk./", ""},
             // A Domain outside ASCII is matched in the ASCII form of the hosts.
             Case{"http://a.xn--bcher-kva.test/", "sid=shared; Domain=bücher.test",
                  "http://b.xn--bcher-kva.test/", "Cookie: sid=shared\r\n"},
             Case{"http://a.xn--bcher-kva.test/", "sid=shared; Domain=.BÜCHER.test",
                  "http://b.xn--bcher-kva.test/", "Cookie: sid=shared\r\n"},
         }) {
        const std::string why = std::string(c.from) + " " + c.set_cookie + " -> " + c.to;
        // A forward proxy receives every hop, whatever its host, without a name lookup.
        RawHttpServer proxy{[&c](const std::string& request) {
            if (request.starts_with("GET " + std::string(c.from) + " ")) {
                return RawReply{{"HTTP/1.1 302 Found\r\nSet-Cookie: " + std::string(c.set_cookie) +
                                 "\r\nLocation: " + c.to + "\r\nContent-Length: 0\r\n\r\n"}};
            }
            return RawReply{{raw_response("arrived")}};
        }};
        HttpRequestParams request = request_to(c.from);
        request.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
        request.cookies_in = Text("mine=1");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived")) << why;
        const auto requests = proxy.requests();
        ASSERT_EQ(requests.size(), 2U) << why;
        EXPECT_TRUE(requests[1].starts_with("GET " + std::string(c.to) + " ")) << requests[1];
        EXPECT_EQ(cookie_lines(requests[1]), c.expected) << why << "\n" << requests[1];
    }
}

}  // namespace
