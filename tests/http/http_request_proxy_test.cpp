// http_request through a proxy, with credentials, over TLS, and on several threads at once.

#include "http_request.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "local_http_server.h"
#include "local_proxy.h"
#include "raw_http_server.h"
#include "test_certificates.h"
#include "tunnel_proxy.h"

namespace {

/// Answers with the request's target and its authorisation lines.
void echo(const httplib::Request& request, httplib::Response& response) {
    // Joins the target and the two credential headers with "|"; a header that was not sent gives
    // an empty field, so a trailing "|" means the server saw no Proxy-Authorization line.
    response.set_content(request.target + "|" + request.get_header_value("Authorization") + "|" +
                             request.get_header_value("Proxy-Authorization"),
                         "text/plain");
}

// Three user/password pairs go to one raw server, and only the pair with both values filled
// expects an Authorization line. The proxy credentials are set on every request but there is no
// proxy, so they must never add a line of their own.
TEST(HttpRequestCredentials, BasicGoesOnlyWhenUserAndPasswordAreBothGiven) {
    RawHttpServer server{RawReply{{raw_response("ok")}}};
    struct Case {
        const char* user;
        const char* password;
        const char* expected;
    };
    for (const Case& c : {Case{"user", "secret", "Authorization: Basic dXNlcjpzZWNyZXQ=\r\n"},
                          Case{"user", "", ""}, Case{"", "secret", ""}}) {
        HttpRequestParams request = request_to(server.url("/"));
        // With no default headers, only credential lines can follow the Host line, so each
        // expected string is the whole remainder; an empty expectation means nothing follows Host.
        request.add_default_headers = false;
        request.user = Text(c.user);
        request.password = Text(c.password);
        // Proxy credentials without a proxy reach nobody.
        request.proxy_user = Text("p");
        request.proxy_password = Text("q");
        HttpResponse response;
        http_request(request, response);
        // back() is this pass's request because the server records requests in arrival order;
        // streaming the user and password labels which case failed.
        EXPECT_EQ(lines_after_host(server.requests().back()), c.expected) << c.user << c.password;
    }
}

// The raw server stands as the forward proxy, so origin.test:8080 is only written into the request
// and never dialled.
TEST(HttpRequestProxy, AnHttpUrlGoesToTheProxyInAbsoluteFormWithItsCredentialsOnly) {
    RawHttpServer proxy{RawReply{{raw_response("via proxy")}}};
    HttpRequestParams request = request_to("http://origin.test:8080/a?b=1");
    request.proxy = Text("127.0.0.1:" + std::to_string(proxy.port()));
    request.proxy_user = Text("pu");
    request.proxy_password = Text("pp");
    request.add_default_headers = false;
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("via proxy"));
    ASSERT_EQ(proxy.requests().size(), 1U);
    const std::string sent = proxy.requests().front();
    // One prefix check fixes three things in order: the request line carries the absolute URL with
    // its query, Host keeps the non-default port, and Proxy-Authorization follows Host directly.
    EXPECT_TRUE(
        sent.starts_with("GET http://origin.test:8080/a?b=1 HTTP/1.1\r\n"
                         "Host: origin.test:8080\r\n"
                         "Proxy-Authorization: Basic cHU6cHA=\r\n"))
        << sent;
    // No user or password was set, so no Authorization line may appear; the leading CRLF keeps
    // "Proxy-Authorization:" from matching this search.
    EXPECT_EQ(sent.find("\r\nAuthorization:"), std::string::npos) << sent;
}

/// How many of `requests` carry `line`.
std::size_t carrying(const std::vector<std::string>& requests, const std::string& line) {
    // count_if counts requests that contain the line anywhere; its signed result is cast to match
    // the unsigned counts the tests compare with.
    return static_cast<std::size_t>(std::count_if(
        requests.begin(), requests.end(),
        [&line](const std::string& request) { return request.find(line) != std::string::npos; }));
}

TEST(HttpRequestProxy, TheCallersProxyAuthorizationGoesToTheProxyAlone) {
    // The CRLFs on both sides make the search match only a whole header line, not a longer value
    // that starts the same way.
    const std::string line = "\r\nProxy-Authorization: Basic bWluZTptaW5l\r\n";
    // An empty proxy string sends the call directly, which the last of the three setups uses.
    const auto call = [](const std::string& url, const std::string& proxy) {
        HttpRequestParams request = request_to(url);
        request.headers_in = Text("Proxy-Authorization: Basic bWluZTptaW5l");
        request.proxy = Text(proxy);
        HttpResponse response;
        return http_request(request, response);
    };
    // Each first hop is sent on to another origin's /elsewhere, whose answer ends the chain.
    const auto sent_on = [](const std::string& elsewhere) {
        // Every request that is not for /elsewhere, in origin form or in absolute form through a
        // proxy, gets a 302, so each chain has exactly two hops.
        return [elsewhere](const std::string& request) {
            return RawReply{{!request.starts_with("GET /elsewhere ") &&
                                     !request.starts_with("GET http://evil.test/elsewhere ")
                                 ? redirect_reply("302 Found", elsewhere)
                                 : raw_response("done")}};
        };
    };

    // Through a proxy to https: in each request for a tunnel, never inside one.
    TestCertificates certificates;
    // Without the generated certificates neither TLS server can start, so the rest of the test
    // would be meaningless.
    ASSERT_TRUE(certificates.made());
    LocalHttpServer secure(
        [](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/") {
                // The target's port is never dialled: the proxy built with secure.port() carries
                // every tunnel to this same server.
                response.set_redirect("https://127.0.0.1:1/elsewhere");  // tunnelled to here too
            } else {
                response.set_content("done", "text/plain");
            }
        },
        certificates);
    // Only the target port is given; the empty fields leave the proxy with no canned bytes, no
    // repeated bytes and no rule for dropping a tunnel.
    TunnelProxy tunnels({secure.port(), {}, {}, {}});
    EXPECT_EQ(call(secure.url("/"), tunnels.address()), Text("done"));
    // Each hop opens its own tunnel, so two CONNECTs arrive, each carrying the caller's line,
    // while the TLS server inside them sees the line on neither request.
    EXPECT_EQ(tunnels.requests().size(), 2U);
    EXPECT_EQ(carrying(tunnels.requests(), line), 2U);
    ASSERT_EQ(secure.requests().size(), 2U);
    for (const ReceivedRequest& received : secure.requests()) {
        EXPECT_EQ(received.headers.count("Proxy-Authorization"), 0U) << received.target;
    }

    // Through a proxy to http: in every request, each of which the proxy receives.
    RawHttpServer plain_proxy(sent_on("http://evil.test/elsewhere"));
    // Over a plain proxy every hop is an absolute-form request to the proxy itself, so both
    // requests, including the one for evil.test, carry the line.
    EXPECT_EQ(call("http://good.test/", "127.0.0.1:" + std::to_string(plain_proxy.port())),
              Text("done"));
    EXPECT_EQ(plain_proxy.requests().size(), 2U);
    EXPECT_EQ(carrying(plain_proxy.requests(), line), 2U);

    // Without a proxy: to the first origin alone.
    RawHttpServer elsewhere(sent_on(""));
    // Both origins are localhost servers on different ports, so the redirect crosses to another
    // origin reached directly.
    RawHttpServer first(
        sent_on("http://localhost:" + std::to_string(elsewhere.port()) + "/elsewhere"));
    EXPECT_EQ(call(first.url("/"), ""), Text("done"));
    // Without a proxy the line is an ordinary caller header for the first origin, which gets it
    // once, while the second origin gets none.
    EXPECT_EQ(carrying(first.requests(), line), 1U);
    EXPECT_EQ(elsewhere.requests().size(), 1U);
    EXPECT_EQ(carrying(elsewhere.requests(), line), 0U);
}

TEST(HttpRequestProxy, ARealProxyPassesHttpAndTunnelsHttpsWithEachCredentialToItsOwnPeer) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    LocalProxy proxy("pu", "pp");
    ASSERT_TRUE(proxy.running());
    LocalHttpServer plain(echo);
    LocalHttpServer secure(echo, certificates);
    // The two servers share one handler and differ only in scheme, so the same expectations test
    // forwarding over http and tunnelling over https.
    for (const LocalHttpServer* server : {&plain, &secure}) {
        HttpRequestParams request = request_to(server->url("/x?y=1"));
        request.proxy = Text(proxy.address());
        request.proxy_user = Text("pu");
        request.proxy_password = Text("pp");
        request.user = Text("su");
        request.password = Text("sp");
        HttpResponse response;
        // The middle field shows the origin received the server credentials; the empty last field
        // shows the proxy credentials stopped at the proxy.
        EXPECT_EQ(http_request(request, response), Text("/x?y=1|Basic c3U6c3A=|")) << server->url();
        EXPECT_EQ(response.status_out, Text("200 OK"));
    }
}

// No proxy credentials are set, so the proxy refuses, and that refusal is returned as the response
// while the origin is never asked.
TEST(HttpRequestProxy, AnHttpRequestRefusedByTheProxyIsItsResponse) {
    LocalProxy proxy("pu", "pp");
    ASSERT_TRUE(proxy.running());
    LocalHttpServer plain(echo);
    HttpRequestParams request = request_to(plain.url("/"));
    request.proxy = Text(proxy.address());
    HttpResponse response;
    http_request(request, response);
    // Only the status code is checked, because the reason phrase is whatever text the proxy
    // chooses.
    EXPECT_TRUE(response.status_out.bytes().starts_with("407 ")) << response.status_out.bytes();
    EXPECT_TRUE(plain.requests().empty());
}

TEST(HttpRequestProxy, AProxysRefusalOfATunnelIsTheResponse) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    LocalHttpServer secure(echo, certificates);
    LocalProxy real("pu", "pp");
    ASSERT_TRUE(real.running());
    // Proxies of our own answer CONNECT as a policy would: refused, or sent elsewhere.
    RawHttpServer forbidding{
        RawReply{{"HTTP/1.1 403 Forbidden\r\nX-Policy: no tunnels\r\n"
                  "Set-Cookie: p=1\r\nContent-Length: 4\r\n\r\nnope"}}};
    // The redirecting proxy points at the secure server itself, so following it would show up in
    // secure.requests().
    RawHttpServer redirecting{RawReply{{"HTTP/1.1 302 Found\r\nLocation: " + secure.url("/other") +
                                        "\r\nContent-Length: 0\r\n\r\n"}}};
    struct Case {
        std::string proxy;
        std::string status;
        std::string line;  // one of the refusal's header lines
    };
    const std::vector<Case> cases = {
        {real.address(), "407 Proxy Authentication Required",
         "Proxy-Authenticate: Basic realm=\"Tinyproxy\"\r\n"},
        {"127.0.0.1:" + std::to_string(forbidding.port()), "403 Forbidden",
         "X-Policy: no tunnels\r\n"},
        {"127.0.0.1:" + std::to_string(redirecting.port()), "302 Found", "Location: https://"},
    };
    // For each refusal the body stays empty, the status is the proxy's own, and headers_out holds
    // the whole header block from the status line to the blank line.
    for (const Case& c : cases) {
        HttpRequestParams request = request_to(secure.url("/"));
        request.proxy = Text(c.proxy);
        request.cookies_in = Text("c=1");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text()) << c.status;
        EXPECT_EQ(response.status_out, Text(c.status));
        const std::string& headers = response.headers_out.bytes();
        EXPECT_TRUE(headers.starts_with("HTTP/1.")) << headers;
        EXPECT_NE(headers.find(c.status + "\r\n"), std::string::npos) << headers;
        EXPECT_NE(headers.find(c.line), std::string::npos) << headers;
        EXPECT_TRUE(headers.ends_with("\r\n\r\n")) << headers;
    }
    // A proxy's answer is never followed elsewhere.
    EXPECT_EQ(redirecting.requests().size(), 1U);
    EXPECT_TRUE(secure.requests().empty());
}

// Each case sends the same 407 block, carrying a cookie and a Location, but changes what follows
// it: an endless chunked body, a 20 MB length, or an interim answer ahead of it.
TEST(HttpRequestProxy, ARefusalIsTheProxysOwnAnswerWhateverFollowsIt) {
    const std::string refusal =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"p\"\r\n"
        "Set-Cookie: sid=fromproxy\r\nLocation: http://evil.test/phish\r\n";
    // In chunked framing "1000" is the size in hex, 4096 bytes, which matches the run of x that
    // follows.
    const std::string chunk = "1000\r\n" + std::string(4096, 'x') + "\r\n";
    struct Case {
        const char* why;
        std::string before;   // sent ahead of the refusal
        std::string framing;  // the refusal's last header line
        std::string repeated;
        bool credentials;
    };
    const std::vector<Case> cases = {
        {"a chunked body without end", "", "Transfer-Encoding: chunked\r\n", chunk, false},
        {"the same with credentials", "", "Transfer-Encoding: chunked\r\n", chunk, true},
        {"a body of 20 MB", "", "Content-Length: 20971520\r\n", chunk, false},
        {"an interim answer first", "HTTP/1.1 100 Continue\r\n\r\n", "Content-Length: 0\r\n", "",
         false},
    };
    for (const Case& c : cases) {
        // The block ends with the blank line, so it is exactly what headers_out must equal.
        const std::string block = refusal + c.framing + "\r\n";
        // Port 0 names no tunnel target; the proxy sends the leading bytes and the refusal block,
        // then the repeated bytes.
        TunnelProxy proxy({0, c.before + block, c.repeated, {}});
        HttpRequestParams request = request_to("https://127.0.0.1:1/");
        request.proxy = Text(proxy.address());
        request.cookies_in = Text("sid=mine");
        // The 2 s timeout and the 10 s bound of call_within below are far apart, so the bound is
        // crossed only if the call hangs.
        request.timeout_s = 2;
        if (c.credentials) {
            request.proxy_user = Text("pu");
            request.proxy_password = Text("pp");
        }
        HttpResponse response;
        // call_within yields no value when the call has not returned within 10 seconds; it is
        // given the proxy's stop so the proxy can be shut down.
        const std::optional<Text> body =
            call_within(std::chrono::seconds(10), request, response, [&proxy] { proxy.stop(); });
        if (!body) {
            ADD_FAILURE() << c.why << ": the call did not return";
            continue;
        }
        EXPECT_EQ(*body, Text()) << c.why;
        EXPECT_EQ(response.status_out, Text("407 Proxy Authentication Required")) << c.why;
        // Exact equality also shows that an interim 100 ahead of the refusal is left out of
        // headers_out.
        EXPECT_EQ(response.headers_out.bytes(), block) << c.why;
        // The proxy's cookie and Location are no site's.
        EXPECT_EQ(request.cookies_in, Text("sid=mine")) << c.why;
        // cookies_out matches cookies_in, so the proxy's Set-Cookie was not merged in, and its
        // Location was not reported as the site's.
        EXPECT_EQ(response.cookies_out, Text("sid=mine")) << c.why;
        EXPECT_EQ(response.location_out, Text()) << c.why;
    }
}

// Each proxy sends only interim answers to the CONNECT, so the call ends with the library's 711
// failure status and empty headers instead of any 1xx status.
TEST(HttpRequestProxy, AnInterimAnswerToATunnelIsNeverTheResponse) {
    for (const std::string interim :
         {"HTTP/1.1 100 Continue\r\n\r\n", "HTTP/1.1 101 Switching Protocols\r\n\r\n",
          "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n"}) {
        TunnelProxy proxy({0, interim, {}, {}});
        HttpRequestParams request = request_to("https://127.0.0.1:1/");
        request.proxy = Text(proxy.address());
        request.timeout_s = 2;
        HttpResponse response;
        http_request(request, response);
        // The status text is converted with gbk_to_utf8 so it can be compared with a UTF-8
        // literal.
        EXPECT_EQ(gbk_to_utf8(response.status_out), "711 发送请求失败!") << interim;
        EXPECT_EQ(response.headers_out, Text()) << interim;
    }
}

TEST(HttpRequestProxy, AProxyThatTricklesAfterAnInterimAnswerEndsWithinTheTimeOut) {
    // A byte every second never lets a wait for the next one run out.
    TunnelProxy proxy({0, "HTTP/1.1 100 Continue\r\n\r\n", "a", {}, std::chrono::seconds(1)});
    // With a byte every second after the 100, only an overall limit of about 2 s can end the call;
    // call_within's 15 s bound catches a hang.
    HttpRequestParams request = request_to("https://127.0.0.1:1/");
    request.proxy = Text(proxy.address());
    request.timeout_s = 2;
    HttpResponse response;
    if (!call_within(std::chrono::seconds(15), request, response, [&proxy] { proxy.stop(); })) {
        FAIL() << "the call did not return";
    }
    EXPECT_EQ(gbk_to_utf8(response.status_out), "711 发送请求失败!");
    EXPECT_EQ(response.headers_out, Text());
}

TEST(HttpRequestProxy, ATunnelThatDiesUnderALaterHopIsMadeAgainAndItsAnswerIsNoResponse) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    // Atomic because the server's handler sets it and the proxy's drop rule reads it, possibly on
    // different threads.
    std::atomic<bool> first_served = false;
    LocalHttpServer secure(
        [&](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/") {
                first_served = true;
                response.set_redirect("/second");
            } else if (request.path == "/second") {
                response.set_redirect("/third");
            } else {
                response.set_content("third", "text/plain");
            }
        },
        certificates);
    // The first tunnel dies when the next hop's request comes through it, before any answer:
    // the library then asks for a new tunnel and sends the request again.
    TunnelProxy proxy(
        {secure.port(), {}, {}, [&](std::size_t tunnel) { return tunnel == 0 && first_served; }});
    // The rule drops tunnel 0 only after "/" has been served, so the hop to /second finds it dead
    // and a second tunnel is opened.
    HttpRequestParams request = request_to(secure.url("/"));
    request.proxy = Text(proxy.address());
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("third"));
    EXPECT_EQ(response.status_out, Text("200 OK"));
    EXPECT_EQ(proxy.requests().size(), 2U);
    std::vector<std::string> paths;
    for (const ReceivedRequest& received : secure.requests()) {
        paths.push_back(received.target);
    }
    // Each path appears once, so the resent /second was received only on the new tunnel.
    EXPECT_EQ(paths, (std::vector<std::string>{"/", "/second", "/third"}));
}

// Eight threads make six calls each; each id is distinct, as t*100+i, e.g. thread 3's sixth call
// uses 305, so any crossed answer shows up as a wrong body or cookie.
TEST(HttpRequestThreads, CallsOnSeveralThreadsAtOnceStayApart) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    const auto reply = [](const httplib::Request& request, httplib::Response& response) {
        response.set_header("Set-Cookie", "id=" + request.get_param_value("id"));
        // The body is UTF-8 HTML with a charset meta and non-ASCII text, which the library returns
        // in GBK, as the check with utf8_to_gbk expects.
        response.set_content("<meta charset=utf-8>" + request.get_param_value("id") + "直播",
                             "text/html");
    };
    LocalHttpServer plain(reply);
    LocalHttpServer secure(reply, certificates);
    constexpr int threads = 8;
    constexpr int calls = 6;
    // Each thread increments only its own slot, so plain ints are enough, and they are read only
    // after every join.
    std::vector<int> wrong(threads, 0);
    std::vector<std::thread> workers;
    workers.reserve(threads);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int i = 0; i < calls; ++i) {
                const std::string id = std::to_string(t * 100 + i);
                // Alternating on (t+i)%2 makes thread 0 start on plain and thread 1 on secure, so
                // both servers serve calls at the same time.
                const LocalHttpServer& server = (t + i) % 2 == 0 ? plain : secure;
                HttpRequestParams request = request_to(server.url("/?id=" + id));
                request.cookies_in = Text("mine=" + id);
                HttpResponse response;
                const Text body = http_request(request, response);
                const std::string page = "<meta charset=utf-8>" + id;
                // The server's cookie comes first, then the caller's, e.g. "id=305; mine=305".
                const std::string cookies = "id=" + id + "; mine=";
                if (body != utf8_to_gbk(page + "直播") ||
                    response.cookies_out != Text(cookies + id)) {
                    ++wrong[static_cast<std::size_t>(t)];
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    EXPECT_EQ(wrong, std::vector<int>(threads, 0));
    // 8 x 6 = 48 requests must reach the two servers in total, so no call was skipped or doubled.
    EXPECT_EQ(plain.requests().size() + secure.requests().size(),
              static_cast<std::size_t>(threads * calls));
}

}  // namespace
