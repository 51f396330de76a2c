// Redirect corners: a Location that is only a fragment.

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

}  // namespace
