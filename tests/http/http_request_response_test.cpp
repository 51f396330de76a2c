// What http_request makes of a response: status, raw headers, cookies, location, redirects,
// the body as bytes and as text, and the charset repair.

#include "http_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "local_http_server.h"
#include "raw_http_server.h"
#include "test_certificates.h"

namespace {

const std::string cookie_reply =
    "HTTP/1.1 200 OK\r\n"
    "Set-Cookie: a=1; path=/\r\n"
    "set-cookie: lower=1\r\n"
    "Set-Cookie: b=2\r\n"
    "location: /next\r\n"
    "Content-Length: 2\r\n"
    "\r\n"
    "ok";

// With merging off, the cookies received are appended to whatever cookies_out already held, and
// cookies_in is left exactly as the caller gave it.
TEST(HttpRequestResponse, CollectsCookiesAndLocationAndKeepsTheRawHeaderBlock) {
    // One scripted reply: three Set-Cookie lines (one with its name in lower case), a lower-case
    // location line, and a two-byte body.
    RawHttpServer server{RawReply{{cookie_reply}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.merge_received_cookies = false;
    request.cookies_in = Text("b=0; c=3");
    HttpResponse response;
    // A prefilled cookies_out shows that received cookies are appended, not written over: "x=0; "
    // followed by "a=1; b=2" gives the expected "x=0; a=1; b=2".
    response.cookies_out = Text("x=0; ");
    EXPECT_EQ(http_request(request, response), Text("ok"));
    EXPECT_EQ(response.status_out, Text("200 OK"));
    // headers_out is the reply as received up to the body: dropping the two body bytes leaves the
    // status line, every header line and the closing blank line.
    EXPECT_EQ(response.headers_out, Text(cookie_reply.substr(0, cookie_reply.size() - 2)));
    // The line named "set-cookie" in lower case is not collected, while the lower-case "location"
    // line further down still is.
    EXPECT_EQ(response.cookies_out, Text("x=0; a=1; b=2"));
    EXPECT_EQ(request.cookies_in, Text("b=0; c=3"));
    EXPECT_EQ(response.location_out, Text("/next"));
    EXPECT_EQ(response.body_bytes_out, Bytes(std::string("ok")));
}

// merge_received_cookies is left at its default here. The caller's "b=0; c=3" and the received
// "a=1; b=2" combine so that the received b=2 replaces b=0, and the same list lands in both
// cookies_out and cookies_in.
TEST(HttpRequestResponse, MergesReceivedCookiesIntoBothLists) {
    RawHttpServer server{RawReply{{cookie_reply}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.cookies_in = Text("b=0; c=3");
    HttpResponse response;
    http_request(request, response);
    EXPECT_EQ(response.cookies_out, Text("a=1; b=2; c=3"));
    EXPECT_EQ(request.cookies_in, Text("a=1; b=2; c=3"));
}

// A reply with neither Set-Cookie nor Location leaves the earlier values of cookies_out and
// location_out in place instead of clearing them.
TEST(HttpRequestResponse, NothingReceivedWritesNoCookiesOrLocation) {
    RawHttpServer server{RawReply{{raw_response("ok")}}};
    HttpRequestParams request = request_to(server.url("/"));
    HttpResponse response;
    response.cookies_out = Text("kept");
    response.location_out = Text("kept");
    http_request(request, response);
    EXPECT_EQ(response.cookies_out, Text("kept"));
    EXPECT_EQ(response.location_out, Text("kept"));
}

// A 404 or 500 still returns its body as the result and its status line in status_out, the same as
// a 200 would.
TEST(HttpRequestResponse, ErrorStatusesAreResponsesLikeAnyOther) {
    LocalHttpServer server([](const httplib::Request& request, httplib::Response& response) {
        // One handler serves both paths. The status is picked from the path, and the path is
        // echoed in the body so each loop pass can check its own page.
        response.status = request.path == "/missing" ? 404 : 500;
        response.set_content("page " + request.path, "text/plain");
    });
    for (const auto& [path, status] : {std::pair{"/missing", "404 Not Found"},
                                       std::pair{"/broken", "500 Internal Server Error"}}) {
        HttpRequestParams request = request_to(server.url(path));
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text(std::string("page ") + path));
        EXPECT_EQ(response.status_out, Text(status));
    }
}

// With no_redirect set, the 302 is the result: its body, status and Location come back, and the
// target is never asked for.
TEST(HttpRequestRedirects, NoRedirectDeliversThe302Itself) {
    RawHttpServer server{
        RawReply{{"HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\n"
                  "Content-Length: 5\r\n\r\nmoved"}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.no_redirect = true;
    HttpResponse response;
    EXPECT_EQ(http_request(request, response), Text("moved"));
    EXPECT_EQ(response.status_out, Text("302 Found"));
    EXPECT_EQ(response.location_out, Text("/elsewhere"));
    // One request in all proves the Location was not followed.
    EXPECT_EQ(server.requests().size(), 1U);
}

/// Redirects /start to /end, setting a cookie on the way.
void redirect_once(const httplib::Request& request, httplib::Response& response) {
    // The hop both sets a cookie and redirects. The cookie can then be looked for in the second
    // request and in the final headers.
    if (request.path == "/start") {
        response.set_header("Set-Cookie", "hop=1; path=/");
        response.set_redirect("/end");
    } else {
        response.set_content("arrived", "text/plain");
    }
}

// Runs once without and once with cookies_in. Either way the final response is the one delivered,
// but the hop's cookie travels with the follow-up request only when the caller supplied cookies.
TEST(HttpRequestRedirects, FollowsToTheFinalResponseAndCarriesHopCookiesOnlyWithCookiesIn) {
    for (const bool with_cookies : {false, true}) {
        LocalHttpServer server(redirect_once);
        HttpRequestParams request = request_to(server.url("/start"));
        if (with_cookies) {
            request.cookies_in = Text("mine=1");
        }
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("arrived"));
        EXPECT_EQ(response.status_out, Text("200 OK"));
        // headers_out holds the final 200's header block, not the 302's; the Set-Cookie check on
        // the next line shows the hop's headers were not mixed in.
        EXPECT_TRUE(response.headers_out.bytes().starts_with("HTTP/1.1 200 OK\r\n"));
        EXPECT_EQ(response.headers_out.bytes().find("Set-Cookie"), std::string::npos);
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U);
        EXPECT_EQ(requests[1].target, "/end");
        std::string cookies;
        // The Cookie header may arrive as more than one line, so every occurrence is joined before
        // searching.
        for (auto [it, end] = requests[1].headers.equal_range("Cookie"); it != end; ++it) {
            cookies += it->second + ";";
        }
        EXPECT_EQ(cookies.find("hop=1") != std::string::npos, with_cookies) << cookies;
    }
}

TEST(HttpRequestRedirects, NeverFromHttpsToHttp) {
    TestCertificates certificates;
    // The TLS server cannot start without the generated certificate, so the test stops here if
    // making it failed.
    ASSERT_TRUE(certificates.made());
    LocalHttpServer plain(redirect_once);
    // The secure server redirects every request to an absolute http URL on the plain server.
    LocalHttpServer secure(
        [&plain](const httplib::Request&, httplib::Response& response) {
            response.set_redirect(plain.url("/end"));
        },
        certificates);
    HttpRequestParams request = request_to(secure.url("/"));
    HttpResponse response;
    http_request(request, response);
    // The https-to-http redirect is not taken: the 302 itself is delivered with its Location, and
    // the plain server receives nothing.
    EXPECT_EQ(response.status_out, Text("302 Found"));
    EXPECT_EQ(response.location_out, Text(plain.url("/end")));
    EXPECT_TRUE(plain.requests().empty());
}

// The server redirects on every request, so the call only ends by its own hop limit.
TEST(HttpRequestRedirects, StopsAfterTenHops) {
    LocalHttpServer server([](const httplib::Request&, httplib::Response& response) {
        response.set_redirect("/again");
    });
    HttpRequestParams request = request_to(server.url("/"));
    HttpResponse response;
    // Giving up yields empty text and the 712 status rather than the last 302.
    EXPECT_EQ(http_request(request, response), Text());
    EXPECT_EQ(response.status_out, text_literal("712 服务器未响应!"));
    // Eleven requests are the first one plus ten followed redirects.
    EXPECT_EQ(server.requests().size(), 11U);
}

// expected_text_utf8 is the returned text after conversion from code page 936 to UTF-8, so each
// expectation can be written as a UTF-8 literal.
struct CharsetCase {
    const char* what;
    std::string body;
    std::string expected_text_utf8;
};

// The returned text is always in code page 936. A meta charset found in the first 1024 bytes makes
// the body be re-decoded from that charset, a code-page-936 name or an unknown name leaves the
// bytes as read, and a zero byte ends the text. body_bytes_out is always the raw body.
TEST(HttpRequestCharset, ReDecodesThePageInTheCharsetItsMetaTagDeclares) {
    const std::string page = "<html><meta charset=\"utf-8\">直播</html>";
    const std::string gbk_page = utf8_to_gbk("<meta charset=gbk>直播").bytes();
    // 1024 spaces put the meta tag's start at offset 1024. The UTF-8 bytes after it are therefore
    // read as code page 936, which is what the matching case expects.
    const std::string late = std::string(1024, ' ') + "<meta charset=utf-8>";
    const std::vector<CharsetCase> cases = {
        {"utf-8 is re-decoded", page, page},
        {"a quoted declaration in another form",
         "<META http-equiv=Content-Type content='text/html; CHARSET=UTF-8'>\xe0\xb8\x81",
         "<META http-equiv=Content-Type content='text/html; CHARSET=UTF-8'>?"},
        {"gbk is kept as read", gbk_page, "<meta charset=gbk>直播"},
        {"gb2312 is kept as read", utf8_to_gbk("<meta charset=gb2312>直播").bytes(),
         "<meta charset=gb2312>直播"},
        {"GB2312 in capitals is read as the code page it means",
         utf8_to_gbk("<meta charset=GB2312>直播").bytes(), "<meta charset=GB2312>直播"},
        {"big5 is re-decoded", "<meta charset=big5>\xaa\xbd\xbc\xbd", "<meta charset=big5>直播"},
        {"tag characters are dropped: the flag of England is one \"?\"",
         "<meta charset=utf-8>a\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067"
         "\U000E007Fb",
         "<meta charset=utf-8>a?b"},
        {"a declaration past 1024 bytes is not seen", late + "\xe7\x9b\xb4",
         late + gbk_to_utf8(Text("\xe7\x9b\xb4"))},
        {"an unknown charset leaves the text as read", "<meta charset=x-nobody>\xd6\xb1",
         "<meta charset=x-nobody>直"},
        {"no declaration: read as code page 936", "\xd6\xb1\xb2\xa5", "直播"},
        {"the text stops at a zero byte", std::string("ab\0cd", 5), "ab"},
        {"also when re-decoded", std::string("<meta charset=utf-8>\0cd", 23),
         "<meta charset=utf-8>"},
    };
    for (const auto& c : cases) {
        // A fresh server for each case, each sending the case body as a single reply.
        RawHttpServer server{RawReply{{raw_response(c.body)}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        const Text text = http_request(request, response);
        EXPECT_EQ(gbk_to_utf8(text), c.expected_text_utf8) << c.what;
        // Whatever decoding did to the text, the raw body is kept byte for byte.
        EXPECT_EQ(response.body_bytes_out, Bytes(c.body)) << c.what;
    }
}

// A page declared in code page 936 keeps its bytes as read, whatever case or common name the
// declaration gives: read through the C library's converter, A1 5C (a pair the code page
// leaves unassigned) would lose its second byte to a backslash before the quote, and AA A1
// would swallow the lead byte of "啊". A name of another charset is still read in it.
TEST(HttpRequestCharset, APageInTheCodePageKeepsItsBytesUnderAnyOfItsNames) {
    const std::string pairs = "\xA1\x5C\x22\xAA\xA1\xB0\xA1";
    // Every spelling and alias of the code page in this list must leave the page untouched.
    for (const char* name :
         {"gbk", "GBK", "Gbk", "gb2312", "GB2312", "Gb2312", "cp936", "CP936", "x-gbk", "X-GBK",
          "windows-936", "MS936", "csGB2312", "GB_2312-80", "chinese", "iso-ir-58"}) {
        const std::string page = std::string("<meta charset=") + name + ">" + pairs;
        RawHttpServer server{RawReply{{raw_response(page)}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        // The result equals the page's own bytes, so no converter touched them.
        EXPECT_EQ(http_request(request, response), Text(page)) << name;
    }
    // GB 18030 is a charset of its own: its four-byte sequences are no pairs.
    const std::string page = "<meta charset=GB18030>\x81\x30\x81\x30";
    RawHttpServer server{RawReply{{raw_response(page)}}};
    HttpRequestParams request = request_to(server.url("/"));
    HttpResponse response;
    // GB18030 is re-decoded as itself, and the four-byte sequence comes out as a single "?" in the
    // code-page-936 text.
    EXPECT_EQ(http_request(request, response), Text("<meta charset=GB18030>?"));
}

}  // namespace
