// The time-out of http_request: what it bounds and what values of it mean.

#include "http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

TEST(HttpRequestTimeout, BoundsEachWaitNotTheWholeTransfer) {
    // Six pieces a half second apart take longer than the one-second time-out in all, but no
    // single wait comes near it.
    RawHttpServer server{
        RawReply{{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n", "a", "b", "c", "d", "e"},
                 std::chrono::milliseconds(500)}};
    HttpRequestParams request = request_to(server.url("/"));
    request.timeout_s = 2;
    HttpResponse response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request(request, response), Text("abcde"));
    EXPECT_EQ(response.status_out, Text("200 OK"));
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(HttpRequestTimeout, ValuesThatNoMillisecondCountHoldsDoNotWrap) {
    RawHttpServer server{RawReply{{raw_response("ok")}}};
    for (const std::int32_t seconds : {std::numeric_limits<std::int32_t>::max(), 2147484, -5}) {
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = seconds;
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("ok")) << seconds;
    }
}

}  // namespace
