// Replies that a hostile or careless server gives: header lines whose last byte is a lead
// byte, line ends inside cookies, and bodies without end.

#include "http_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "local_http_server.h"
#include "raw_http_server.h"
#include "zlib_output.h"

namespace {

TEST(HttpRequestHostileReply, HeaderLinesEndAtTheirCrLfWhateverByteComesBefore) {
    struct Case {
        const char* why;
        std::string head;  // status line and header lines, without the empty line
        std::string status;
        std::string cookies;
        std::string location;
    };
    const std::vector<Case> cases = {
        {"a cookie ending in a lead byte",
         "HTTP/1.1 200 OK\r\nSet-Cookie: sid=x\xA0\r\nAuthorization: Basic ZXZpbDpldmls\r\n"
         "Set-Cookie: s=1\r\n",
         "200 OK", "sid=x\xA0; s=1; c=1", ""},
        {"a UTF-8 cookie", "HTTP/1.1 200 OK\r\nSet-Cookie: a=\xE4\xBD\xA0\r\nSet-Cookie: b=2\r\n",
         "200 OK", "a=\xE4\xBD\xA0; b=2; c=1", ""},
        {"a status line ending in a lead byte",
         "HTTP/1.1 200 OK\xA0\r\nLocation: /x\r\nSet-Cookie: c=3\r\n", "200 OK\xA0", "c=3", "/x"},
        {"a location ending in a lead byte",
         "HTTP/1.1 200 OK\r\nLocation: /y\xA0\r\nSet-Cookie: d=4\r\n", "200 OK", "d=4; c=1",
         "/y\xA0"},
        {"a lone CR inside a cookie", "HTTP/1.1 200 OK\r\nSet-Cookie: e=5\rX-Evil: 1\r\n", "200 OK",
         "c=1", ""},
    };
    for (const Case& c : cases) {
        RawHttpServer server{RawReply{{c.head + "Content-Length: 2\r\n\r\nok"}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.cookies_in = Text("c=1");
        HttpResponse response;
        EXPECT_EQ(http_request(request, response), Text("ok")) << c.why;
        EXPECT_EQ(response.status_out, Text(c.status)) << c.why;
        EXPECT_EQ(response.cookies_out, Text(c.cookies)) << c.why;
        EXPECT_EQ(request.cookies_in, Text(c.cookies)) << c.why;
        EXPECT_EQ(response.location_out, Text(c.location)) << c.why;
    }
}

/// The cookie list that a call with `cookies_in` "c=1" leaves after the reply `head`.
Text cookies_after(const std::string& head) {
    RawHttpServer server{RawReply{{head + "Content-Length: 0\r\n\r\n"}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.cookies_in = Text("c=1");
    HttpResponse response;
    http_request(request, response);
    return request.cookies_in;
}

TEST(HttpRequestHostileReply, AServerCannotAddHeaderLinesToTheNextRequest) {
    const std::vector<std::pair<const char*, Text>> cases = {
        {"a cookie ending in a lead byte",
         cookies_after("HTTP/1.1 200 OK\r\nSet-Cookie: sid=x\xA0\r\n"
                       "X-Injected: Basic ZXZpbDpldmls\r\n")},
        {"a lone CR inside a cookie",
         cookies_after("HTTP/1.1 200 OK\r\nSet-Cookie: t=1\rX-Injected: 1\r\n")},
        {"the caller's list", Text("a=1\r\nX-Injected: 1; b=2")},
    };
    for (const auto& [why, cookies] : cases) {
        RawHttpServer next{RawReply{{raw_response("ok")}}};
        HttpRequestParams again = request_to(next.url("/"));
        again.cookies_in = cookies;
        HttpResponse response;
        EXPECT_EQ(http_request(again, response), Text("ok")) << why;
        ASSERT_EQ(next.requests().size(), 1U) << why;
        const std::string sent = next.requests().front();
        EXPECT_EQ(sent.find("X-Injected"), std::string::npos) << why << "\n" << sent;
        EXPECT_NE(sent.find("\r\nCookie: "), std::string::npos) << why << "\n" << sent;
    }
}

TEST(HttpRequestHostileReply, LinesAfterTheLastChunkAreTrailersNeverAResponse) {
    const std::string body(std::size_t{1} << 20, 'b');
    const std::string head =
        "HTTP/1.1 200 OK\r\nSet-Cookie: s=1\r\nTransfer-Encoding: chunked\r\n\r\n";
    for (const std::string trailers :
         {"HTTP/1.1: 200 Fake\r\n",
          "HTTP/1.1: 302 Found\r\nLocation: /evil\r\nSet-Cookie: t=2\r\n"}) {
        std::string reply = head + chunked(body, 65536);
        reply.insert(reply.size() - 2, trailers);
        RawHttpServer server{RawReply{{reply}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.cookies_in = Text("c=1");
        HttpResponse response;
        const Text text = http_request(request, response);
        EXPECT_EQ(text.bytes().size(), body.size()) << trailers;
        EXPECT_TRUE(text.bytes() == body) << trailers;
        EXPECT_EQ(response.status_out, Text("200 OK")) << trailers;
        EXPECT_EQ(response.headers_out.bytes(), head) << trailers;
        EXPECT_EQ(response.cookies_out, Text("s=1; c=1")) << trailers;
        EXPECT_EQ(response.location_out, Text()) << trailers;
        EXPECT_EQ(server.requests().size(), 1U) << trailers;
    }
}

TEST(HttpRequestHostileReply, ALengthToldTwoWaysIsAFailedRead) {
    const std::string read_failed = "713 读取数据失败!";
    struct Case {
        const char* why;
        std::string lengths;  // the Content-Length lines
        std::string status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"two lines that differ", "Content-Length: 5\r\nContent-Length: 10\r\n", read_failed, ""},
        {"two values that differ", "Content-Length: 5, 10\r\n", read_failed, ""},
        {"the larger first", "Content-Length: 10, 5\r\n", read_failed, ""},
        {"one value twice", "Content-Length: 5, 5\r\n", "200 OK", "hello"},
        {"one value on two lines", "Content-Length: 5\r\ncontent-length: 05\r\n", "200 OK",
         "hello"},
    };
    for (const Case& c : cases) {
        RawHttpServer server{RawReply{{"HTTP/1.1 200 OK\r\n" + c.lengths + "\r\nhelloworld"}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        http_request(request, response);
        EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
        EXPECT_EQ(response.body_bytes_out.str(), c.body) << c.why;
        EXPECT_TRUE(response.headers_out.bytes().starts_with("HTTP/1.1 200 OK\r\n")) << c.why;
    }
}

TEST(HttpRequestHostileReply, ABodyPastTheCeilingEndsAsAFailedReadWithWhatCame) {
    constexpr std::size_t ceiling = std::size_t{256} << 20;
    const std::string chunk(std::size_t{1} << 20, 'x');
    struct Case {
        const char* why;
        std::size_t length;  // 0: chunked, without end
        bool fails;
    };
    for (const Case& c :
         {Case{"exactly the ceiling", ceiling, false}, Case{"one byte over", ceiling + 1, true},
          Case{"chunked without end", 0, true}}) {
        LocalHttpServer server([&](const httplib::Request&, httplib::Response& response) {
            response.set_header("Set-Cookie", "big=1");
            const auto provide = [&chunk](std::size_t, std::size_t length,
                                          httplib::DataSink& sink) {
                return sink.write(chunk.data(), std::min(length, chunk.size()));
            };
            if (c.length == 0) {
                response.set_chunked_content_provider(
                    "text/plain", [&chunk](std::size_t, httplib::DataSink& sink) {
                        return sink.write(chunk.data(), chunk.size());
                    });
            } else {
                response.set_content_provider(c.length, "text/plain", provide);
            }
        });
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        const Text body = http_request(request, response);
        EXPECT_EQ(response.body_bytes_out.str().size(), c.fails ? ceiling : c.length) << c.why;
        EXPECT_EQ(body.bytes().size(), response.body_bytes_out.str().size()) << c.why;
        EXPECT_EQ(response.status_out, c.fails ? text_literal("713 读取数据失败!") : Text("200 OK"))
            << c.why;
        EXPECT_EQ(response.cookies_out, Text("big=1")) << c.why;
        EXPECT_TRUE(response.headers_out.bytes().starts_with("HTTP/1.1 200 OK\r\n")) << c.why;
    }
}

/// The process's address space in bytes now, from /proc.
std::size_t address_space_in_use() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmSize:")) {
            return std::stoull(line.substr(7)) * 1024;
        }
    }
    return 0;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool address_sanitizer = true;
#else
constexpr bool address_sanitizer = false;
#endif

/// Runs `call` in a child process whose address space may grow by `room` bytes beyond what
/// it holds at the start, and expects it to end within a minute with the exit code 0.
void expect_success_in_child(std::size_t room, const std::function<int()>& call) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlim_t limit = address_space_in_use() + room;
        const rlimit space{limit, limit};
        setrlimit(RLIMIT_AS, &space);
        try {
            _exit(call());
        } catch (...) {
            _exit(3);  // what would have ended the program
        }
    }
    int status = 0;
    for (int waited = 0; waitpid(child, &status, WNOHANG) == 0; ++waited) {
        if (waited == 600) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the request did not end within a minute";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: a wrong result, 3: an exception left http_request";
}

TEST(HttpRequestHostileReply, RunningOutOfMemoryFailsTheRequestNotTheProgram) {
    if (address_sanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    }
    constexpr std::size_t ceiling = std::size_t{256} << 20;
    const std::string chunk(std::size_t{1} << 20, 'x');
    LocalHttpServer server([&chunk](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(
            ceiling * 4, "text/plain",
            [&chunk](std::size_t, std::size_t length, httplib::DataSink& sink) {
                return sink.write(chunk.data(), std::min(length, chunk.size()));
            });
    });
    // Room for the body up to the ceiling, and not for the text made of it as well.
    expect_success_in_child(ceiling + (ceiling / 4), [&server] {
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        const Text body = http_request(request, response);
        return body.empty() && response.status_out == text_literal("713 读取数据失败!") ? 0 : 2;
    });
}

/// A gzip stream of `head` followed by `size` bytes `fill`: a repeated byte shrinks about a
/// thousandfold.
std::string gzipped_page(const std::string& head, char fill, std::size_t size) {
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    const std::string filled(std::size_t{1} << 20, fill);
    std::string out;
    deflate_piece(stream, head.data(), head.size(), Z_NO_FLUSH, out);
    for (std::size_t left = size; left > 0; left -= std::min(left, filled.size())) {
        deflate_piece(stream, filled.data(), std::min(left, filled.size()), Z_NO_FLUSH, out);
    }
    deflate_piece(stream, nullptr, 0, Z_FINISH, out);
    deflateEnd(&stream);
    return out;
}

/// A gzip stream of `mebibytes` MiB of zero bytes: about a thousand times smaller.
std::string gzipped_zeros(std::size_t mebibytes) {
    return gzipped_page("", '\0', mebibytes << 20);
}

TEST(HttpRequestHostileReply, ABodyThatInflatesPastTheCeilingIsHeldNoFurtherThanIt) {
    if (address_sanitizer) {
        GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
    }
    constexpr std::size_t ceiling = std::size_t{256} << 20;
    // About 1 MB on the wire; a gigabyte once inflated.
    const std::string bomb = gzipped_zeros(1024);
    RawHttpServer server{RawReply{
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + chunked(bomb, 65536)}}};
    // Room for the body's bytes as they grow to the ceiling (half as much again at their last
    // doubling) and the library's own threads, and not for a second copy of the ceiling: the
    // text of zero bytes is empty, and what waits to be read must stay small.
    expect_success_in_child(ceiling * 5 / 2, [&server] {
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        const Text body = http_request(request, response);
        const std::string& bytes = response.body_bytes_out.str();
        const bool zeros = bytes.find_first_not_of('\0') == std::string::npos;
        return body.empty() && bytes.size() == ceiling && zeros &&
                       response.status_out == text_literal("713 读取数据失败!")
                   ? 0
                   : 2;
    });
}

// A page's text in its declared charset can be several times its body: byte 0x82 in TSCII is
// four characters, each a "?", and "é" in windows-1252 two bytes in the code page. The text
// counts against the body's ceiling as a decoding layer does: one that would pass it is a
// failed read, with the text up to there. A few hundred KB of gzip on the wire. (Where the
// text stops, a text of exactly the bound included, is tested with the conversion itself.)
TEST(HttpRequestHostileReply, APageWhoseTextWouldPassTheCeilingIsAFailedReadWithTheTextUpToIt) {
    if (address_sanitizer) {
        GTEST_SKIP() << "a sanitized build takes minutes over the quarter of a billion characters";
    }
    constexpr std::size_t ceiling = std::size_t{256} << 20;
    constexpr std::size_t body_size = std::size_t{255} << 20;
    struct Case {
        const char* why;
        std::string head;
        char fill;
        std::size_t text_size;
        std::string last;  // the text's last character
    };
    const std::vector<Case> cases = {
        {"TSCII, four times as much text", "<meta charset=tscii>", '\x82', ceiling, "?"},
        {"windows-1252, twice as much text, cut before a pair", "<meta charset=windows-1252>",
         '\xE9', ceiling - 1, "\xA8\xA6"},
    };
    for (const Case& c : cases) {
        RawHttpServer server{
            RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
                      chunked(gzipped_page(c.head, c.fill, body_size - c.head.size()), 65536)}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = 60;
        HttpResponse response;
        const Text text = http_request(request, response);
        EXPECT_EQ(response.status_out, text_literal("713 读取数据失败!")) << c.why;
        EXPECT_EQ(response.body_bytes_out.size(), body_size) << c.why;
        EXPECT_EQ(text.size(), c.text_size) << c.why;
        EXPECT_TRUE(text.bytes().starts_with(c.head)) << c.why;
        EXPECT_TRUE(text.bytes().ends_with(c.last)) << c.why;
    }
}

/// A count of /proc/self/status ("VmRSS:", "VmHWM:") in bytes.
std::size_t status_bytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(key)) {
            return std::stoull(line.substr(key.size())) * 1024;
        }
    }
    return 0;
}

/// The most resident memory that `call` adds at any moment, run in a child process of its
/// own so that nothing that earlier tests left to the allocator hides part of it; nullopt
/// when the child fails or `call` gives false.
std::optional<std::size_t> peak_added_in_child(const std::function<bool()>& call) {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        return std::nullopt;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::size_t before = status_bytes("VmRSS:");
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts afresh from here
        const bool done = call();
        const std::size_t peak = status_bytes("VmHWM:");
        const std::size_t added = done && peak > before ? peak - before : 0;
        const bool sent = done && write(ends[1], &added, sizeof added) == sizeof added;
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    std::size_t added = 0;
    const bool got = child > 0 && read(ends[0], &added, sizeof added) == sizeof added;
    close(ends[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return got ? std::optional<std::size_t>(added) : std::nullopt;
}

// While decoding leaves bytes waiting at every delivery, what was taken still goes: the bytes
// as they came are held a piece or two at a time, never the whole body. Here an outer gzip
// coding inflates about fourfold into an inner one whose header holds a comment of 128 MiB,
// which makes nothing: each step of decoding reads a piece of the comment, and so takes only
// a quarter piece of what came.
TEST(HttpRequestHostileReply, DecodingThatLeavesBytesWaitingHoldsOnlyAPieceOfTheBody) {
    if (address_sanitizer) {
        GTEST_SKIP() << "the address sanitizer keeps freed memory resident, and the peak with it";
    }
    const std::string page(5000, 'p');
    const std::string inner = gzip_member(page, 9);
    // The inner member's header flagged as holding a comment; the comment's MiBs follow.
    constexpr char comment_flag = 0x10;
    const std::string head = inner.substr(0, 3) + comment_flag + inner.substr(4, 6);
    std::string letters(std::size_t{1} << 20, '\0');
    std::uint32_t state = 2463534242U;
    for (char& letter : letters) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        letter = "acgt"[state & 3U];  // two bits a byte: deflate makes a quarter of it
    }
    const std::string comment = gzip_member(letters, 1);
    std::string body = gzip_member(head, 1);
    for (int mebibyte = 0; mebibyte < 128; ++mebibyte) {
        body += comment;
    }
    body += gzip_member('\0' + inner.substr(10), 1);
    RawHttpServer server{
        RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, chunked\r\n\r\n" +
                  chunked(body, 65536)}}};
    const std::optional<std::size_t> added = peak_added_in_child([&server] {
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = 60;
        HttpResponse response;
        http_request(request, response);
        return response.status_out == Text("200 OK") && response.body_bytes_out.size() == 5000;
    });
    ASSERT_TRUE(added.has_value()) << "the page did not come whole";
    // About 34 MB came; held whole, they would be all of it.
    EXPECT_LT(*added, std::size_t{16} << 20);
}

}  // namespace
