// Two rules of how http_request reads a response: a re-decoded page loses a leading byte
// order mark, and of several "Location" lines the last one counts.

#include "http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

const std::string bom = "\xEF\xBB\xBF";

TEST(HttpRequestCharset, AReDecodedPageLosesALeadingByteOrderMark) {
    const std::string page = "<meta charset=utf-8>直播";
    struct Case {
        const char* what;
        std::string body;
        Text expected;
    };
    const std::vector<Case> cases = {
        {"at the start it goes", bom + page, utf8_to_gbk(page)},
        // Only the one that marks the encoding: a second is a character of the page.
        {"only the first of two", bom + bom + page, utf8_to_gbk(bom + page)},
    };
    for (const auto& c : cases) {
        RawHttpServer server{RawReply{{raw_response(c.body)}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), c.expected) << c.what;
        EXPECT_EQ(response.body_bytes_out, Bytes(c.body)) << c.what;
    }
}

TEST(HttpRequestResponse, TheLastLocationLineCounts) {
    for (const char* status : {"302 Found", "200 OK"}) {
        RawHttpServer server{RawReply{{std::string("HTTP/1.1 ") + status +
                                       "\r\nLocation: /first\r\nlocation: /second\r\n"
                                       "Content-Length: 0\r\n\r\n"}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.no_redirect = true;
        HttpResponse response;
        http_request(request, response);
        EXPECT_EQ(response.status_out, Text(status)) << status;
        EXPECT_EQ(response.location_out, Text("/second")) << status;
    }
}

}  // namespace
