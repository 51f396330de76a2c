// The failures of http_request: which text each situation leaves and what else is written.

#include "http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "local_http_server.h"
#include "local_proxy.h"
#include "raw_http_server.h"
#include "test_certificates.h"

namespace {

/// A response whose every member holds a mark, to show what a call leaves alone.
HttpResponse marked_response() {
    HttpResponse response;
    response.cookies_out = Text("mark");
    response.headers_out = Text("mark");
    response.location_out = Text("mark");
    response.status_out = Text("mark");
    response.body_bytes_out = Bytes(std::string("mark"));
    return response;
}

/// Calls and expects a failure that returns the empty text and writes only `status`.
void expect_early_failure(HttpRequestParams request, const char* status, const std::string& why) {
    // The request is taken by value, so the caller's copy stays as it was. Setting cookies_in here
    // lets the last check show that an early failure neither merges nor clears the cookie list.
    request.cookies_in = Text("c=1");
    HttpResponse response = marked_response();
    EXPECT_EQ(http_request(request, response), Text()) << why;
    // The status is turned from the code page into UTF-8 first, since the expected statuses are
    // written as UTF-8 literals in this source.
    EXPECT_EQ(gbk_to_utf8(response.status_out), status) << why;
    EXPECT_EQ(response.cookies_out, Text("mark")) << why;
    EXPECT_EQ(response.headers_out, Text("mark")) << why;
    EXPECT_EQ(response.location_out, Text("mark")) << why;
    EXPECT_EQ(response.body_bytes_out, Bytes(std::string("mark"))) << why;
    EXPECT_EQ(request.cookies_in, Text("c=1")) << why;
}

TEST(HttpRequestFailure, UrlsThatDoNotParse) {
    for (const char* url : {"", "127.0.0.1/x", "ftp://127.0.0.1/", "http:///x", "http://:80/",
                            "http//127.0.0.1/", "http://127.0.0.1:99999/", "http://127.0.0.1:x/"}) {
        // Each URL fails to parse with 701: empty, no scheme, a scheme other than http, no host,
        // an empty host with a port, no colon after the scheme, a port above 65535, and a port
        // that is not a number.
        expect_early_failure(request_to(url), "701 解析URL地址失败!", url);
    }
}

TEST(HttpRequestFailure, AHostThatFormsNoUrlFailsTheRequest) {
    // A host with a space gets past parsing and fails one step later, with 704 rather than 701.
    expect_early_failure(request_to("http://a host/"), "704 创建WinHttp请求失败!", "blank");
}

TEST(HttpRequestFailure, HeaderTextThatCannotBeSentAsItStandsSendsNothing) {
    RawHttpServer server{RawReply{{raw_response("ok")}}};
    struct Case {
        const char* headers_in;
        bool normalise;
    };
    // These cover a line without a colon, a name holding a space, a bare LF, a bare CR and an
    // empty name. The normalise flag varies, yet each case still ends in 710.
    for (const Case& c :
         {Case{"X-A: 1\r\nno colon", false}, Case{"Bad Name: 1", true},
          Case{"X-A: 1\nX-B: 2", true}, Case{"X-A: 1\rX-B: 2", true}, Case{": no name", false}}) {
        HttpRequestParams request = request_to(server.url("/"));
        request.headers_in = Text(c.headers_in);
        request.normalise_header_names = c.normalise;
        expect_early_failure(request, "710 设置协议头失败!", c.headers_in);
    }
    // No case may reach the shared server: its request list stays empty after all five.
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpRequestFailure, NoConnectionMeansTheRequestWasNotSent) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    const auto reply = [](const httplib::Request&, httplib::Response& response) {
        response.set_content("ok", "text/plain");
    };
    LocalHttpServer untrusted(reply, certificates, true);
    LocalHttpServer plain(reply);
    // A status line cut short is no answer: the tunnel never stood and nothing came back.
    RawHttpServer breaking_off{RawReply{{"HTTP/1.1 407 Proxy Auth"}}};
    LocalHttpServer secure(reply, certificates);

    // Every case fails before any reply exists, so all six share status 711.
    const std::vector<std::pair<std::string, HttpRequestParams>> cases = {
        {"unknown name", request_to("http://no-such-host.invalid/")},
        {"refused", request_to("http://127.0.0.1:" + std::to_string(unused_port()) + "/")},
        {"certificate not trusted", request_to(untrusted.url("/"))},
        {"TLS handshake with a plain server",
         request_to("https://127.0.0.1:" + std::to_string(plain.port()) + "/")},
        {"proxy breaking off its answer to the tunnel",
         [&] {
             // This is an HTTPS request through a proxy that answers the tunnel with a cut-short
             // status line.
             HttpRequestParams request = request_to(secure.url("/"));
             request.proxy = Text("127.0.0.1:" + std::to_string(breaking_off.port()));
             return request;
         }()},
        {"proxy not there",
         [&] {
             HttpRequestParams request = request_to(plain.url("/"));
             request.proxy = Text("127.0.0.1:" + std::to_string(unused_port()));
             return request;
         }()},
    };
    for (const auto& [why, request] : cases) {
        expect_early_failure(request, "711 发送请求失败!", why);
    }
    // The tunnel never stood, so the secure server itself must see no request.
    EXPECT_TRUE(secure.requests().empty());
}

TEST(HttpRequestFailure, NoStatusLineAfterTheRequestWasSent) {
    struct Case {
        const char* why;
        RawReply reply;
    };
    const std::vector<Case> cases = {
        {"closed at once", RawReply{}},
        {"no status line", RawReply{{"hello\r\n\r\n"}}},
        {"half a header block", RawReply{{"HTTP/1.1 200 OK\r\nContent-Le"}}},
        {"stalled past the time-out", RawReply{{}, {}, true}},
    };
    // Each case gets a server of its own, so the request count checked below belongs to that case
    // alone.
    for (const auto& c : cases) {
        RawHttpServer server{c.reply};
        HttpRequestParams request = request_to(server.url("/"));
        // A one-second time-out keeps the stalled case short.
        request.timeout_s = 1;
        expect_early_failure(request, "712 服务器未响应!", c.why);
        // Unlike the 711 cases, the request did reach the server, once, before the reply failed.
        EXPECT_EQ(server.requests().size(), 1U) << c.why;
    }
}

TEST(HttpRequestFailure, ABrokenBodyKeepsWhatArrivedAndTheReadFailure) {
    const std::string head =
        "HTTP/1.1 200 OK\r\nSet-Cookie: s=1; path=/\r\nLocation: /there\r\n"
        "Content-Length: 100\r\n\r\n";
    for (const bool stall : {false, true}) {
        // The head promises 100 bytes, but only 7 follow. The loop runs once with the server not
        // stalling and once stalling.
        RawHttpServer server{
            RawReply{{head, std::string("part\0ly", 7)}, std::chrono::milliseconds(50), stall}};
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = 1;
        request.cookies_in = Text("t=2");
        HttpResponse response;
        // The returned text stops at the NUL, giving "part". body_bytes_out below keeps all 7
        // bytes, NUL included.
        EXPECT_EQ(http_request(request, response), Text("part")) << stall;
        EXPECT_EQ(response.status_out, text_literal("713 读取数据失败!")) << stall;
        // This expected value is the whole head, its closing empty line included.
        EXPECT_EQ(response.headers_out, Text(head.substr(0, head.size() - 2) + "\r\n")) << stall;
        // The new cookie s=1 comes before the caller's t=2. The merged list is also written back
        // to request.cookies_in, although the read failed.
        EXPECT_EQ(response.cookies_out, Text("s=1; t=2")) << stall;
        EXPECT_EQ(request.cookies_in, Text("s=1; t=2")) << stall;
        // The Location from the head is kept even though the body broke off.
        EXPECT_EQ(response.location_out, Text("/there")) << stall;
        EXPECT_EQ(response.body_bytes_out, Bytes(std::string("part\0ly", 7))) << stall;
    }
}

}  // namespace
