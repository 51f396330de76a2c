// The time-out of http_request: what it bounds, what values of it mean, and that it applies
// while the connection, its TLS handshake or a proxy tunnel is being made.

#include "http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "codepage.h"
#include "full_backlog_listener.h"
#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

/// What one call gave and how long it took.
struct Outcome {
    Text text;
    HttpResponse response;
    std::chrono::steady_clock::duration took;
};

Outcome timed_request(HttpRequestParams request) {
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.text = http_request(request, outcome.response);
    outcome.took = std::chrono::steady_clock::now() - start;
    return outcome;
}

/// "ok" in steps `pause` apart: nothing at first, then the header block, then the body. A
/// wait shorter than `pause` gives up on the headers or on the body.
RawReply ok_in_steps(milliseconds pause) {
    return RawReply{{"", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok"}, pause};
}

/// A server that reads a request (or what it takes for one) and never answers.
RawReply silence() {
    return RawReply{{}, {}, true};
}

TEST(HttpRequestTimeout, BoundsEachWaitAndTheRateNotTheWholeTransfer) {
    // Six pieces a half second apart take longer than the two-second time-out in all, but no
    // single wait comes near it, and each piece brings more than the slowest rate allowed.
    std::vector<std::string> pieces{"HTTP/1.1 200 OK\r\nContent-Length: 10240\r\n\r\n"};
    std::string body;
    for (const char letter : std::string("abcde")) {
        pieces.emplace_back(2048, letter);
        body += pieces.back();
    }
    RawHttpServer server{RawReply{pieces, std::chrono::milliseconds(500)}};
    HttpRequestParams request = request_to(server.url("/"));
    request.timeout_s = 2;
    HttpResponse response;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(http_request(request, response), Text(body));
    EXPECT_EQ(response.status_out, Text("200 OK"));
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(HttpRequestTimeout, APeerThatSendsALittleNowAndThenTimesOut) {
    // No wait runs out, yet each brings less than the slowest rate allowed, or nothing
    // that the reader gets.
    const std::string gzip_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n";
    const std::string empty_member("\x1f\x8b\x08\0\0\0\0\0\0\xff\x03\0\0\0\0\0\0\0\0\0", 20);
    std::string empty_members;
    while (empty_members.size() < 4096) {
        empty_members += empty_member;
    }
    struct Case {
        const char* why;
        RawReply reply;
        const char* status;
    };
    const std::vector<Case> cases = {
        {"a header line every 100 ms",
         RawReply{{"HTTP/1.1 200 OK\r\n", "X-A: a\r\n"}, milliseconds(100), false, true},
         "712 服务器未响应!"},
        {"a body byte every 100 ms",
         RawReply{{"HTTP/1.1 200 OK\r\n\r\n", "x"}, milliseconds(100), false, true},
         "713 读取数据失败!"},
        {"a body byte every 1.5 s",
         RawReply{{"HTTP/1.1 200 OK\r\n\r\n", "x"}, milliseconds(1500), false, true},
         "713 读取数据失败!"},
        {"an empty gzip member every 1.5 s",
         RawReply{{gzip_head, empty_member}, milliseconds(1500), false, true}, "713 读取数据失败!"},
        {"4 KB of empty gzip members every 500 ms, above the rate, the body never growing",
         RawReply{{gzip_head, empty_members}, milliseconds(500), false, true}, "713 读取数据失败!"},
        {"a trailer line every 1.5 s",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n",
                   "X-A: a\r\n"},
                  milliseconds(1500),
                  false,
                  true},
         "713 读取数据失败!"},
    };
    for (const Case& c : cases) {
        auto server = std::make_unique<RawHttpServer>(c.reply);
        HttpRequestParams request = request_to(server->url("/"));
        request.timeout_s = 2;
        HttpResponse response;
        if (!call_within(seconds(20), request, response, [&server] { server.reset(); })) {
            ADD_FAILURE() << c.why << ": the call did not return";
            continue;
        }
        EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
    }
}

TEST(HttpRequestTimeout, TheRateFloorHoldsOverEveryWholeTimeOut) {
    // Bursts that each bring more than the floor over the library's few seconds of averaging,
    // and less than it over some whole time-out of six seconds, end the call; the same or more
    // over every whole time-out, however it comes, is a whole reply. The cases run at once.
    struct Case {
        const char* why;
        std::size_t burst;
        milliseconds pause;
        int bursts;  // 0: without end
        const char* status;
    };
    const std::vector<Case> cases = {
        {"5,800 bytes every 5.8 s, just under 1 KiB a second", 5800, milliseconds(5800), 0,
         "713 读取数据失败!"},
        {"a steady 2 KiB a second", 2048, milliseconds(1000), 10, "200 OK"},
        {"7,000 bytes every 5.5 s, above the floor over every whole time-out", 7000,
         milliseconds(5500), 3, "200 OK"},
    };
    std::vector<std::future<void>> calls;
    calls.reserve(cases.size());
    for (const Case& c : cases) {
        calls.push_back(std::async(std::launch::async, [&c] {
            const std::string burst(c.burst, 'b');
            const std::string length =
                c.bursts > 0 ? "Content-Length: " + std::to_string(c.burst * c.bursts) + "\r\n"
                             : "Connection: close\r\n";
            std::string head = "HTTP/1.1 200 OK\r\n";
            head += length;
            head += "\r\n";
            std::vector<std::string> pieces{head + burst};
            for (int i = 1; i < c.bursts; ++i) {
                pieces.push_back(burst);
            }
            auto server =
                std::make_unique<RawHttpServer>(RawReply{pieces, c.pause, false, c.bursts == 0});
            HttpRequestParams request = request_to(server->url("/"));
            request.timeout_s = 6;
            HttpResponse response;
            const auto start = std::chrono::steady_clock::now();
            if (!call_within(seconds(30), request, response, [&server] { server.reset(); })) {
                ADD_FAILURE() << c.why << ": the call did not return";
                return;
            }
            EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
            if (c.bursts == 0) {
                // Soon after the six seconds that begin just after the first burst, which bring
                // the second alone.
                const auto took = std::chrono::steady_clock::now() - start;
                EXPECT_GE(took, seconds(6)) << c.why;
                EXPECT_LT(took, seconds(9)) << c.why;
            } else {
                EXPECT_EQ(response.body_bytes_out.size(), c.burst * c.bursts) << c.why;
            }
        }));
    }
    for (auto& call : calls) {
        call.get();
    }
}

/// Asks with `timeout_s` for "ok" that comes in steps `pause` apart, and expects it whole.
void expect_ok_through_pauses(std::int32_t timeout_s, milliseconds pause) {
    RawHttpServer server{ok_in_steps(pause)};
    HttpRequestParams request = request_to(server.url("/"));
    request.timeout_s = timeout_s;
    const Outcome outcome = timed_request(request);
    EXPECT_EQ(outcome.text, Text("ok")) << timeout_s;
    EXPECT_EQ(gbk_to_utf8(outcome.response.status_out), "200 OK") << timeout_s;
}

TEST(HttpRequestTimeout, ValuesThatNoMillisecondCountHoldsDoNotWrap) {
    // A count that wrapped past 32 bits would be negative, which the transport reads as one
    // millisecond: far less than the pauses.
    for (const std::int32_t timeout_s : {std::numeric_limits<std::int32_t>::max(), 2147484, -5}) {
        expect_ok_through_pauses(timeout_s, milliseconds(300));
    }
}

TEST(HttpRequestTimeout, ZeroOrLessWaitsThirtySeconds) {
    // Thirty seconds cannot be waited out here; pauses of two seconds show that the default
    // is no short one.
    for (const std::int32_t timeout_s : {0, std::numeric_limits<std::int32_t>::min()}) {
        expect_ok_through_pauses(timeout_s, seconds(2));
    }
}

TEST(HttpRequestTimeout, AConnectionThatIsNeverMadeGivesUpAfterTheTimeOut) {
    const FullBacklogListener unanswered;
    ASSERT_TRUE(unanswered.full());
    RawHttpServer tls_silent{silence()};
    RawHttpServer proxy_silent{silence()};

    struct Case {
        const char* why;
        HttpRequestParams request;
    };
    std::vector<Case> cases = {
        {"connect", request_to(unanswered.url())},
        {"TLS handshake",
         request_to("https://127.0.0.1:" + std::to_string(tls_silent.port()) + "/")},
        {"proxy tunnel", request_to("https://127.0.0.1:1/")},
    };
    cases[2].request.proxy = Text("127.0.0.1:" + std::to_string(proxy_silent.port()));
    for (auto& [why, request] : cases) {
        request.timeout_s = 1;
        const Outcome outcome = timed_request(request);
        EXPECT_EQ(outcome.text, Text()) << why;
        EXPECT_EQ(gbk_to_utf8(outcome.response.status_out), "711 发送请求失败!") << why;
        // It waited for the time-out, and not for the default of thirty seconds.
        EXPECT_GE(outcome.took, milliseconds(900)) << why;
        EXPECT_LT(outcome.took, seconds(10)) << why;
    }
    // Each stall was where its case says: the handshake got a connection and no request,
    // the proxy got the tunnel's request.
    EXPECT_EQ(tls_silent.connections(), 1U);
    EXPECT_TRUE(tls_silent.requests().empty());
    ASSERT_EQ(proxy_silent.requests().size(), 1U);
    EXPECT_TRUE(proxy_silent.requests()[0].starts_with("CONNECT 127.0.0.1:1 HTTP/1.1\r\n"));
}

TEST(HttpRequestTimeout, APlainRequestThroughASilentProxyWentOutButWasNotAnswered) {
    // Without a tunnel the request itself goes to the proxy, so the connection was made.
    RawHttpServer proxy_silent{silence()};
    HttpRequestParams request = request_to("http://127.0.0.1:1/page");
    request.proxy = Text("127.0.0.1:" + std::to_string(proxy_silent.port()));
    request.timeout_s = 1;
    const Outcome outcome = timed_request(request);
    EXPECT_EQ(outcome.text, Text());
    EXPECT_EQ(gbk_to_utf8(outcome.response.status_out), "712 服务器未响应!");
    EXPECT_GE(outcome.took, milliseconds(900));
    EXPECT_LT(outcome.took, seconds(10));
    ASSERT_EQ(proxy_silent.requests().size(), 1U);
    EXPECT_TRUE(proxy_silent.requests()[0].starts_with("GET http://127.0.0.1:1/page HTTP/1.1\r\n"));
}

}  // namespace
