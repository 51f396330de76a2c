// Bodies in a transfer coding besides chunked, which no request of ours asks for but a
// careless or hostile server sends anyway.

#include "http_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

/// `data` compressed: 31 window bits give gzip, 15 give zlib's "deflate" format.
std::string compressed(const std::string& data, int window_bits = 31) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

TEST(HttpRequestTransferCoding, GzipAndDeflateAreUndoneAnyOtherCodingIsAFailedRead) {
    const std::string page(5000, 'p');
    const std::string read_failed = "713 读取数据失败!";
    struct Case {
        const char* why;
        std::string head;  // header lines after the status line
        std::string body;  // as sent
        std::string expected;
        std::string status;
    };
    const std::string gz = compressed(page);
    const std::vector<Case> cases = {
        {"gzip, chunked", "Transfer-Encoding: gzip, chunked\r\n", chunked(gz, 1000), page,
         "200 OK"},
        {"x-gzip in two lines", "Transfer-Encoding: x-gzip\r\nTransfer-Encoding: chunked\r\n",
         chunked(gz, 1000), page, "200 OK"},
        {"deflate (zlib format)", "Transfer-Encoding: deflate, chunked\r\n",
         chunked(compressed(page, 15), 1000), page, "200 OK"},
        {"gzip twice", "Transfer-Encoding: gzip, GZIP, chunked\r\n", chunked(compressed(gz), 1000),
         page, "200 OK"},
        {"gzip up to the end of the connection", "Transfer-Encoding: gzip\r\n", gz, page, "200 OK"},
        {"bytes after the end of the stream", "Transfer-Encoding: gzip, chunked\r\n",
         chunked(gz + "trailing", 1000), page, "200 OK"},
        {"a content coding is the server's business",
         "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n", gz, gz,
         "200 OK"},
        {"a stream cut short", "Transfer-Encoding: gzip, chunked\r\n",
         chunked(gz.substr(0, gz.size() / 2), 1000), "", read_failed},
        {"not a stream", "Transfer-Encoding: gzip, chunked\r\n", chunked(page, 1000), "",
         read_failed},
        {"an unknown coding", "Transfer-Encoding: br, chunked\r\n", chunked(page, 1000), "",
         read_failed},
    };
    for (const Case& c : cases) {
        RawHttpServer server{RawReply{{"HTTP/1.1 200 OK\r\n" + c.head + "\r\n" + c.body}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        http_request(request, response);
        const std::string& body = response.body_bytes_out.str();
        EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
        if (c.status == read_failed) {
            // What came is handed back, never more than the stream held.
            EXPECT_EQ(body, page.substr(0, body.size())) << c.why;
        } else {
            EXPECT_EQ(body, c.expected) << c.why;
        }
    }
}

TEST(HttpRequestTransferCoding, AHeadResponseAnnouncingACodingHasNoBodyToFail) {
    RawHttpServer server{RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.method = 2;
    HttpResponse response;
    http_request(request, response);
    EXPECT_EQ(response.status_out, Text("200 OK"));
}

}  // namespace
