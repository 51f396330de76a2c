// Bodies in a transfer coding besides chunked, which no request of ours asks for but a
// careless or hostile server sends anyway.

#include "http_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "raw_http_server.h"

namespace {

/// `data` compressed: 31 window bits give gzip, 15 zlib's "deflate" format, -15 raw deflate.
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

/// A body of `size` bytes that compresses well but not to nothing: numbered lines.
std::string numbered_lines(std::size_t size) {
    std::string out;
    for (int line = 0; out.size() < size; ++line) {
        out += "line " + std::to_string(line) + "\n";
    }
    out.resize(size);
    return out;
}

/// `data` in gzip, flushed every `every` bytes as a server that sends as it goes does: many
/// small blocks, each flush ending in an empty one.
std::string flushed_gzip(const std::string& data, std::size_t every) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, data.size()) + (data.size() / every + 1) * 16, '\0');
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    for (std::size_t at = 0; at < data.size(); at += every) {
        const std::string part = data.substr(at, every);
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(part.data()));
        stream.avail_in = static_cast<uInt>(part.size());
        EXPECT_EQ(deflate(&stream, Z_SYNC_FLUSH), Z_OK);
    }
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

/// Bytes that no compression shrinks, so that deflate stores them.
std::string scrambled(std::size_t size) {
    std::string out(size, '\0');
    std::uint32_t state = 2463534242U;
    for (char& byte : out) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return out;
}

/// A gzip member's trailer (CRC-32, then length) with its CRC-32 wrong.
std::string crc_flipped(std::string trailer) {
    trailer.front() = static_cast<char>(trailer.front() ^ 0x01);
    return trailer;
}

TEST(HttpRequestTransferCoding, GzipAndDeflateAreUndoneWholeAnyOtherCodingIsAFailedRead) {
    const std::string page(5000, 'p');
    const std::string large = numbered_lines(std::size_t{3} << 20);
    const std::string read_failed = "713 读取数据失败!";
    struct Case {
        const char* why;
        std::string head;                 // header lines after the status line
        std::vector<std::string> pieces;  // the body as sent, a pause between pieces
        std::string expected;  // the body handed back; for a failure without one, a prefix of page
        std::string status;
    };
    const std::string gz = compressed(page);
    const std::string gz_gz = compressed(gz);
    const std::string gz_large = compressed(large);
    const std::string tail(13, 't');
    const std::string empty_gzip = compressed("");
    std::string empty_members;
    for (int member = 0; member < 1000000; ++member) {
        empty_members += empty_gzip;
    }
    const std::string noise = scrambled(std::size_t{4} << 20);
    const std::vector<Case> cases = {
        {"gzip, chunked",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(gz, 1000)},
         page,
         "200 OK"},
        {"x-gzip in two lines",
         "Transfer-Encoding: x-gzip\r\nTransfer-Encoding: chunked\r\n",
         {chunked(gz, 1000)},
         page,
         "200 OK"},
        {"deflate (zlib format)",
         "Transfer-Encoding: deflate, chunked\r\n",
         {chunked(compressed(page, 15), 1000)},
         page,
         "200 OK"},
        {"deflate without the zlib wrapper",
         "Transfer-Encoding: deflate, chunked\r\n",
         {chunked(compressed(page, -15), 1000)},
         page,
         "200 OK"},
        {"gzip twice",
         "Transfer-Encoding: gzip, GZIP, chunked\r\n",
         {chunked(gz_gz, 1000)},
         page,
         "200 OK"},
        {"gzip twice, decoding to many pieces",
         "Transfer-Encoding: gzip, gzip, chunked\r\n",
         {chunked(compressed(gz_large), 65536)},
         large,
         "200 OK"},
        {"gzip and deflate, decoding to many pieces",
         "Transfer-Encoding: gzip, deflate, chunked\r\n",
         {chunked(compressed(gz_large, 15), 65536)},
         large,
         "200 OK"},
        {"gzip members in series",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(gz + compressed(tail) + compressed(""), 1000)},
         page + tail,
         "200 OK"},
        {"a million empty gzip members, then one with the page",
         "Transfer-Encoding: gzip\r\n",
         {empty_members + gz},
         page,
         "200 OK"},
        {"bytes that deflate stores",
         "Transfer-Encoding: gzip\r\n",
         {compressed(noise)},
         noise,
         "200 OK"},
        {"small blocks, as a server that flushes every 100 bytes sends",
         "Transfer-Encoding: gzip\r\n",
         {flushed_gzip(large, 100)},
         large,
         "200 OK"},
        {"gzip up to the end of the connection",
         "Transfer-Encoding: gzip\r\n",
         {gz},
         page,
         "200 OK"},
        {"bytes after the end of the stream",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(gz + "trailing", 1000)},
         page,
         read_failed},
        {"bytes after a deflate stream",
         "Transfer-Encoding: deflate, chunked\r\n",
         {chunked(compressed(page, 15) + "\x1f\x8b", 1000)},
         page,
         read_failed},
        {"the start of a gzip member after the last",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(gz + "\x1f", 1000)},
         page,
         read_failed},
        {"the outer trailer of gzip twice wrong, after the inner stream ended",
         "Transfer-Encoding: gzip, gzip\r\n",
         {gz_gz.substr(0, gz_gz.size() - 8), crc_flipped(gz_gz.substr(gz_gz.size() - 8))},
         page,
         read_failed},
        {"a content coding is the server's business",
         "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n",
         {gz},
         gz,
         "200 OK"},
        {"a stream cut short",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(gz.substr(0, gz.size() / 2), 1000)},
         "",
         read_failed},
        {"not a stream",
         "Transfer-Encoding: gzip, chunked\r\n",
         {chunked(page, 1000)},
         "",
         read_failed},
        {"an unknown coding",
         "Transfer-Encoding: br, chunked\r\n",
         {chunked(page, 1000)},
         "",
         read_failed},
        {"more codings than any server applies",
         "Transfer-Encoding: gzip, gzip, gzip, gzip, gzip, gzip, chunked\r\n",
         {chunked(page, 1000)},
         "",
         read_failed},
    };
    for (const Case& c : cases) {
        RawReply reply{{"HTTP/1.1 200 OK\r\n" + c.head + "\r\n" + c.pieces.front()}};
        reply.pieces.insert(reply.pieces.end(), c.pieces.begin() + 1, c.pieces.end());
        reply.pause = std::chrono::milliseconds(100);
        RawHttpServer server{reply};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        http_request(request, response);
        const std::string& body = response.body_bytes_out.str();
        EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
        // A failed read still hands back the response's header block.
        EXPECT_TRUE(response.headers_out.bytes().starts_with("HTTP/1.1 200 OK\r\n")) << c.why;
        if (c.status == read_failed && c.expected.empty()) {
            // What came is handed back, never more than the stream held.
            EXPECT_EQ(body, page.substr(0, body.size())) << c.why;
        } else {
            EXPECT_EQ(body.size(), c.expected.size()) << c.why;
            EXPECT_TRUE(body == c.expected) << c.why;
        }
    }
}

/// A gzip member's header: no name, no time, from an unknown system.
constexpr std::string_view gzip_header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);

/// `count` empty stored deflate blocks, none the last: valid, and decoding to nothing.
std::string empty_stored_blocks(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        out.append("\x00\x00\x00\xff\xff", 5);
    }
    return out;
}

TEST(HttpRequestTransferCoding, AHeadResponseAnnouncingACodingHasNoBodyToFail) {
    RawHttpServer server{RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n"}}};
    HttpRequestParams request = request_to(server.url("/"));
    request.method = 2;
    HttpResponse response;
    http_request(request, response);
    EXPECT_EQ(response.status_out, Text("200 OK"));
}

TEST(HttpRequestTransferCoding, AStreamThatDecodesToNothingEndsAsAFailedRead) {
    RawReply reply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + std::string(gzip_header),
                    empty_stored_blocks(13107)}};
    reply.endless = true;
    RawHttpServer server{reply};
    HttpRequestParams request = request_to(server.url("/"));
    HttpResponse response;
    http_request(request, response);
    EXPECT_EQ(gbk_to_utf8(response.status_out), "713 读取数据失败!");
    EXPECT_TRUE(response.body_bytes_out.empty());
}

/// A gzip member of `size` bytes that decodes to nothing: empty stored blocks, then the
/// last one and the trailer of an empty member.
std::string empty_member(std::size_t size) {
    return std::string(gzip_header) + empty_stored_blocks((size - 23) / 5) +
           std::string("\x01\x00\x00\xff\xff", 5) + std::string(8, '\0');
}

/// A pair of empty dynamic-Huffman blocks, none the last: valid raw deflate that decodes to
/// nothing, yet each block has its code tables built.
constexpr std::string_view empty_dynamic_blocks(
    "\x04\xc0\x81\x08\x00\x00\x00\x00\x20\x7f\xeb\x43\x00\x1c\x88\x00\x00\x00\x00\x00\xf2\xb7\x3e",
    23);

/// A MiB of empty dynamic-Huffman blocks.
std::string mebibyte_of_empty_dynamic_blocks() {
    std::string out;
    while (out.size() + empty_dynamic_blocks.size() <= (std::size_t{1} << 20)) {
        out += empty_dynamic_blocks;
    }
    return out;
}

/// `layers` gzip codings over a stream of `mebibytes` MiB of empty members: a few KB that
/// each layer but the last inflates about a thousandfold.
std::string stacked_empty_members(std::size_t layers, std::size_t mebibytes) {
    std::string member = compressed(empty_member(std::size_t{1} << 20));
    std::string stream;
    for (std::size_t i = 0; i < mebibytes; ++i) {
        stream += member;
    }
    for (std::size_t layer = 3; layer < layers; ++layer) {
        stream = compressed(stream);
    }
    return compressed(stream);
}

TEST(HttpRequestTransferCoding, EveryByteHandledCountsSoAHostileReplyEndsAtACeiling) {
    const std::string chunked_head = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    std::string empty_members;
    while (empty_members.size() < 65536) {
        empty_members += compressed("");
    }
    const std::string empty_dynamic = mebibyte_of_empty_dynamic_blocks();
    std::string members_of_empty_dynamic;
    const std::string member_of_empty_dynamic = compressed(empty_dynamic);
    for (int member = 0; member < 256; ++member) {
        members_of_empty_dynamic += member_of_empty_dynamic;
    }
    struct Case {
        const char* why;
        RawReply reply;
    };
    const std::vector<Case> cases = {
        {"a few KB in three gzip layers, the inner ones making 512 MiB of empty members",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, gzip, chunked\r\n\r\n" +
                   chunked(stacked_empty_members(3, 512), 4096)}}},
        {"four gzip layers, the same",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, gzip, gzip, gzip, chunked\r\n\r\n" +
                   chunked(stacked_empty_members(4, 512), 4096)}}},
        {"a few KB of gzip making 256 MiB of empty dynamic blocks for deflate",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, gzip, chunked\r\n\r\n" +
                   chunked(members_of_empty_dynamic, 4096)}}},
        {"empty dynamic blocks without end",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate\r\n\r\n", empty_dynamic},
                  {},
                  false,
                  true}},
        {"one-byte chunks without end, each with a 60,000-byte extension",
         RawReply{{chunked_head, "1;" + std::string(60000, 'x') + "\r\nA\r\n"}, {}, false, true}},
        {"empty gzip members without end",
         RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", empty_members},
                  {},
                  false,
                  true}},
    };
    for (const Case& c : cases) {
        auto server = std::make_unique<RawHttpServer>(c.reply);
        HttpRequestParams request = request_to(server->url("/"));
        request.timeout_s = 60;
        HttpResponse response;
        // Well before the time-out: only a ceiling ends these.
        if (!call_within(std::chrono::seconds(20), request, response,
                         [&server] { server.reset(); })) {
            ADD_FAILURE() << c.why << ": no ceiling ended the call";
            continue;
        }
        EXPECT_EQ(gbk_to_utf8(response.status_out), "713 读取数据失败!") << c.why;
        EXPECT_LT(response.body_bytes_out.size(), std::size_t{1} << 20) << c.why;
    }
}

/// Raw deflate written bit by bit: fields least significant bit first, Huffman codes most
/// significant bit first, as the format packs them.
class DeflateBits {
  public:
    void put(unsigned value, int count) {
        for (int i = 0; i < count; ++i) {
            bit((value >> i) & 1U);
        }
    }
    void put_code(unsigned code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            bit((code >> i) & 1U);
        }
    }
    /// A block that is not the last, of fixed codes, holding `literal` when it is not empty.
    void fixed_block(std::string_view literal) {
        put(0, 1);
        put(1, 2);
        for (const char c : literal) {
            put_code(0x30 + static_cast<unsigned char>(c), 8);  // literals 0-143
        }
        put_code(0, 7);  // end of block
    }
    /// An empty stored block that is not the last; it ends on a byte boundary.
    void empty_stored_block() {
        put(0, 3);
        used_ = 0;
        out_.append("\x00\x00\xff\xff", 4);
    }
    [[nodiscard]] std::size_t size() const { return out_.size(); }
    /// The stream so far, which must end on a byte boundary.
    [[nodiscard]] const std::string& bytes() const { return out_; }

  private:
    void bit(unsigned value) {
        if (used_ == 0) {
            out_.push_back('\0');
        }
        out_.back() = static_cast<char>(static_cast<unsigned char>(out_.back()) | value << used_);
        used_ = (used_ + 1) % 8;
    }
    std::string out_;
    int used_ = 0;
};

/// About a MiB of raw deflate that makes a byte "A" for every 1,000 empty blocks, each of
/// them fixed or stored; it ends on a byte boundary, so that copies of it follow each other.
std::string mebibyte_of_sparse_blocks(bool stored) {
    DeflateBits bits;
    while (bits.size() < (std::size_t{1} << 20)) {
        for (int block = 0; block < 1000; ++block) {
            if (stored) {
                bits.empty_stored_block();
            } else {
                bits.fixed_block("");
            }
        }
        bits.fixed_block("A");
    }
    bits.empty_stored_block();
    return bits.bytes();
}

// Blocks cost to read however little they hold: a stream of blocks that make next to nothing
// ends as a failed read long before a layer's ceiling, however little the layers above make
// of it, and while a byte now and then keeps it from timing out. Streams that a real encoder
// makes, flushed often or full of empty gzip members, are read whole (see the table above).
TEST(HttpRequestTransferCoding, BlocksThatMakeNextToNothingAreAFailedReadLongBeforeTheCeiling) {
    for (const bool stored : {false, true}) {
        const std::string member = compressed(mebibyte_of_sparse_blocks(stored));
        std::string body;
        for (int copy = 0; copy < 256; ++copy) {
            body += member;
        }
        RawHttpServer server{
            RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate, gzip, chunked\r\n\r\n" +
                      chunked(body, 4096)}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = 60;
        HttpResponse response;
        http_request(request, response);
        const char* const kind = stored ? "stored blocks" : "fixed blocks";
        EXPECT_EQ(gbk_to_utf8(response.status_out), "713 读取数据失败!") << kind;
        // At the layer's ceiling these blocks would have made about 200 KB.
        EXPECT_LT(response.body_bytes_out.size(), 4096U) << kind;
    }
}

}  // namespace
