// Bodies in a transfer coding besides chunked, which no request of ours asks for but a
// careless or hostile server sends anyway.

#include "http_request.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "raw_http_server.h"
#include "zlib_output.h"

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

/// How a server's zlib writes a body: its level and strategy, the window bits of its format
/// (31 gzip, 15 zlib's "deflate", -15 raw deflate), and the flush it asks for after each
/// write of `every` bytes.
struct Encoder {
    int level = 9;
    int strategy = Z_DEFAULT_STRATEGY;
    int window_bits = 31;
    int flush = Z_SYNC_FLUSH;
    std::size_t every = 100;
};

/// `data` as a server that writes it `every` bytes at a time and flushes after each write
/// sends it: many small blocks, each flush but Z_BLOCK's ending in an empty one.
std::string deflated(const std::string& data, const Encoder& encoder) {
    z_stream stream{};
    EXPECT_EQ(
        deflateInit2(&stream, encoder.level, Z_DEFLATED, encoder.window_bits, 8, encoder.strategy),
        Z_OK);
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += encoder.every) {
        deflate_piece(stream, data.data() + at, std::min(encoder.every, data.size() - at),
                      encoder.flush, out);
    }
    deflate_piece(stream, nullptr, 0, Z_FINISH, out);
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
         {deflated(large, Encoder{})},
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

/// `size` bytes of JSON records, as a feed sends them: text for which zlib, flushed every
/// hundred bytes or so, writes blocks with code tables of their own (dynamic blocks).
std::string json_records(std::size_t size) {
    std::string out;
    std::uint32_t state = 7;
    for (int record = 0; out.size() < size; ++record) {
        state = state * 1103515245U + 12345U;
        out += R"({"id":)" + std::to_string(record) + R"(,"name":"user)" +
               std::to_string(state >> 8 & 0xffff) + R"(","score":)" +
               std::to_string(state >> 4 & 0x3ff) + R"(,"tags":["a","b)" +
               std::to_string(state % 7) + R"("],"ok":)" + ((state & 1U) != 0 ? "true" : "false") +
               "},\n";
    }
    out.resize(size);
    return out;
}

/// `size` bytes of the digits 0 and 1 in no order: text for which zlib with Huffman codes
/// alone writes a dynamic block for as few as 14 bytes.
std::string binary_digits(std::size_t size) {
    std::string out = scrambled(size);
    for (char& byte : out) {
        byte = (byte & 1) != 0 ? '1' : '0';
    }
    return out;
}

// Whatever zlib writes, at any level and strategy, flushed however often down to every
// byte, is read whole: a flush leaves a block that makes bytes and at most one empty block
// after it, and neither is what makes a stream cost more to read than it brings.
TEST(HttpRequestTransferCoding, WhatZlibWritesIsReadWholeHoweverOftenItFlushes) {
    const std::string lines = numbered_lines(std::size_t{1} << 20);
    const std::string json = json_records(std::size_t{2} << 20);
    const std::string digits = binary_digits(std::size_t{1} << 20);
    const std::string short_lines = lines.substr(0, std::size_t{256} << 10);
    struct Case {
        const char* why;
        const std::string& text;
        Encoder encoder;
        const char* coding;
    };
    const Case cases[] = {
        {"sync flush after every byte, gzip",
         short_lines,
         {6, Z_DEFAULT_STRATEGY, 31, Z_SYNC_FLUSH, 1},
         "gzip, chunked"},
        {"partial flush after every byte, deflate",
         short_lines,
         {1, Z_DEFAULT_STRATEGY, 15, Z_PARTIAL_FLUSH, 1},
         "deflate, chunked"},
        {"full flush after every byte, raw deflate",
         short_lines,
         {9, Z_DEFAULT_STRATEGY, -15, Z_FULL_FLUSH, 1},
         "deflate"},
        {"a block after every byte, gzip",
         short_lines,
         {6, Z_DEFAULT_STRATEGY, 31, Z_BLOCK, 1},
         "gzip"},
        {"stored, sync flush after every byte",
         short_lines,
         {0, Z_DEFAULT_STRATEGY, 31, Z_SYNC_FLUSH, 1},
         "gzip, chunked"},
        {"sync flush every 10 bytes, level 9",
         lines,
         {9, Z_DEFAULT_STRATEGY, 31, Z_SYNC_FLUSH, 10},
         "gzip, chunked"},
        {"sync flush every 10 bytes, level 0",
         lines,
         {0, Z_DEFAULT_STRATEGY, 15, Z_SYNC_FLUSH, 10},
         "deflate, chunked"},
        {"sync flush every 10 bytes, Huffman codes only",
         lines,
         {6, Z_HUFFMAN_ONLY, 31, Z_SYNC_FLUSH, 10},
         "gzip"},
        {"partial flush every 10 bytes, run lengths",
         lines,
         {1, Z_RLE, -15, Z_PARTIAL_FLUSH, 10},
         "deflate, chunked"},
        {"full flush every 10 bytes, fixed codes",
         lines,
         {6, Z_FIXED, 31, Z_FULL_FLUSH, 10},
         "gzip, chunked"},
        {"full flush every 100 bytes of JSON, filtered: dynamic blocks",
         json,
         {6, Z_FILTERED, 31, Z_FULL_FLUSH, 100},
         "gzip, chunked"},
        {"sync flush every 100 bytes of JSON, Huffman codes only: dynamic blocks",
         json,
         {9, Z_HUFFMAN_ONLY, 15, Z_SYNC_FLUSH, 100},
         "deflate, chunked"},
        {"a dynamic block every 16 bytes",
         digits,
         {6, Z_HUFFMAN_ONLY, -15, Z_BLOCK, 16},
         "deflate"},
        {"sync flush every 16 bytes, a dynamic block each",
         digits,
         {6, Z_HUFFMAN_ONLY, 31, Z_SYNC_FLUSH, 16},
         "gzip, chunked"},
    };
    for (const Case& c : cases) {
        const std::string coded = deflated(c.text, c.encoder);
        const bool framed = std::string_view(c.coding).ends_with("chunked");
        RawHttpServer server{
            RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: " + std::string(c.coding) +
                      "\r\n\r\n" + (framed ? chunked(coded, 4096) : coded)}}};
        HttpRequestParams request = request_to(server.url("/"));
        HttpResponse response;
        http_request(request, response);
        const std::string& body = response.body_bytes_out.str();
        EXPECT_EQ(gbk_to_utf8(response.status_out), "200 OK")
            << c.why << ": " << body.size() << " of " << c.text.size() << " bytes read";
        EXPECT_TRUE(body == c.text) << c.why;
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
    /// A block that is not the last, holding `literal`, of dynamic codes with the largest
    /// tables there are: all 286 literal/length and 30 distance codes, up to 15 bits long.
    void largest_dynamic_block(unsigned char literal) {
        constexpr int literal_codes = 286;
        constexpr int distance_codes = 30;
        // Each table fills its code exactly: a few short codes, the literal's and the end of
        // block's among them, then 14 and 15 bits for the rest.
        std::vector<int> lengths(literal_codes + distance_codes, 14);
        std::vector<int> literal_order = {literal, 256};
        for (int symbol = 0; symbol < literal_codes; ++symbol) {
            if (symbol != literal && symbol != 256) {
                literal_order.push_back(symbol);
            }
        }
        for (int rank = 0; rank < literal_codes; ++rank) {
            lengths[literal_order[rank]] = rank < 6 ? rank + 1 : (rank < 238 ? 14 : 15);
        }
        for (int rank = 0; rank < distance_codes; ++rank) {
            lengths[literal_codes + rank] = rank < 10 ? rank + 1 : (rank < 22 ? 14 : 15);
        }
        // The code of the code lengths, all 19 of them: 13 of 4 bits, 6 of 5.
        std::vector<int> length_lengths(19);
        for (int symbol = 0; symbol < 19; ++symbol) {
            length_lengths[symbol] = symbol < 13 ? 4 : 5;
        }
        const std::vector<unsigned> length_codes = canonical(length_lengths);
        const std::vector<unsigned> literal_table =
            canonical({lengths.begin(), lengths.begin() + literal_codes});
        put(0, 1);
        put(2, 2);
        put(literal_codes - 257, 5);
        put(distance_codes - 1, 5);
        put(19 - 4, 4);
        for (const int symbol :
             {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15}) {
            put(static_cast<unsigned>(length_lengths[symbol]), 3);
        }
        for (const int length : lengths) {
            put_code(length_codes[length], length_lengths[length]);
        }
        put_code(literal_table[literal], lengths[literal]);
        put_code(literal_table[256], lengths[256]);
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
    /// The codes that lengths of code give, as the format assigns them.
    static std::vector<unsigned> canonical(const std::vector<int>& lengths) {
        constexpr int longest = 15;
        std::vector<unsigned> count(longest + 1);
        for (const int length : lengths) {
            count[length] += length > 0 ? 1 : 0;
        }
        std::vector<unsigned> next(longest + 1);
        unsigned code = 0;
        for (int length = 1; length <= longest; ++length) {
            code = (code + count[length - 1]) << 1;
            next[length] = code;
        }
        std::vector<unsigned> codes(lengths.size());
        for (std::size_t symbol = 0; symbol < lengths.size(); ++symbol) {
            if (lengths[symbol] > 0) {
                codes[symbol] = next[lengths[symbol]]++;
            }
        }
        return codes;
    }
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

/// About a MiB of raw deflate made of `unit` written over and over; it ends on a byte
/// boundary, so that copies of it follow each other.
std::string mebibyte_of(const std::function<void(DeflateBits&)>& unit) {
    DeflateBits bits;
    while (bits.size() < (std::size_t{1} << 20)) {
        unit(bits);
    }
    bits.empty_stored_block();
    return bits.bytes();
}

/// `copies` copies of `part` as a raw deflate stream that then ends with `end` (an empty last
/// block of fixed codes; nothing for a series of gzip members), in gzip as members in series,
/// each of a MiB or so of the stream.
std::string gzip_over_copies(const std::string& part, std::size_t copies,
                             const std::string& end = std::string("\x03\x00", 2)) {
    std::string run;
    while (run.size() < (std::size_t{1} << 20)) {
        run += part;
    }
    const std::size_t per_run = run.size() / part.size();
    const std::string member = compressed(run);
    std::string body;
    for (std::size_t made = per_run; made < copies; made += per_run) {
        body += member;
    }
    return body + compressed(run + end);
}

/// An empty gzip member whose header carries a comment of `size` bytes.
std::string commented_empty_member(std::size_t size) {
    std::string member = compressed("");
    member[3] = '\x10';  // the flag of a comment
    member.insert(10, std::string(size, 'c') + '\0');
    return member;
}

// Blocks cost to read however little they hold: a stream of blocks that make next to nothing
// ends as a failed read long before a layer's ceiling, however little the layers above make
// of it, and while a byte now and then keeps it from timing out. Only the one empty block that
// a flush leaves after a block that made bytes is free: streams that a real encoder makes are
// read whole (see the tables above).
TEST(HttpRequestTransferCoding, BlocksThatMakeNextToNothingAreAFailedReadLongBeforeTheCeiling) {
    struct Case {
        const char* why;
        std::function<void(DeflateBits&)> unit;
        std::size_t most_read;  // what is read at most, where the whole stream makes far more
    };
    const auto sparse = [](bool stored) {
        return [stored](DeflateBits& bits) {
            for (int block = 0; block < 1000; ++block) {
                if (stored) {
                    bits.empty_stored_block();
                } else {
                    bits.fixed_block("");
                }
            }
            bits.fixed_block("A");
        };
    };
    const Case cases[] = {
        {"a byte every 1,000 empty fixed blocks", sparse(false), 4096},
        {"a byte every 1,000 empty stored blocks", sparse(true), 4096},
        // 16 MiB of "A" in all; free marks would let it all through.
        {"two flush marks after every byte",
         [](DeflateBits& bits) {
             bits.fixed_block("A");
             bits.empty_stored_block();
             bits.empty_stored_block();
         },
         std::size_t{1} << 20},
    };
    for (const Case& c : cases) {
        const std::string member = compressed(mebibyte_of(c.unit));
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
        EXPECT_EQ(gbk_to_utf8(response.status_out), "713 读取数据失败!") << c.why;
        EXPECT_LT(response.body_bytes_out.size(), c.most_read) << c.why;
    }
}

// A coding beneath the first reads bytes that cost the server nothing to send: however many
// bytes its blocks make, it reads them in proportion to the bytes that came, at about what
// the costliest stream that zlib writes as a single coding costs a byte, so a few hundred KB
// buy no more than some tens of milliseconds of blocks, not seconds.
TEST(HttpRequestTransferCoding, ACodingBeneathTheFirstReadsBlocksInProportionToTheBytesThatCame) {
    // A flush mark after a block of 16 digits that zlib writes with a code table of its own.
    std::string dynamic_part;
    {
        z_stream stream{};
        deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_HUFFMAN_ONLY);
        std::string digits = binary_digits(16);
        std::string out(256, '\0');
        stream.next_in = reinterpret_cast<Bytef*>(digits.data());
        stream.avail_in = static_cast<uInt>(digits.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_SYNC_FLUSH);
        dynamic_part = out.substr(0, out.size() - stream.avail_out);
        deflateEnd(&stream);
    }
    // A byte in a block of fixed codes and an empty one after it, twice: what a partial flush
    // after every byte leaves.
    DeflateBits fixed_bits;
    for (int pair = 0; pair < 2; ++pair) {
        fixed_bits.fixed_block("A");
        fixed_bits.fixed_block("");
    }
    // Eight blocks with the largest code tables, a byte each: they end on a byte boundary.
    DeflateBits largest_bits;
    for (int block = 0; block < 8; ++block) {
        largest_bits.largest_dynamic_block('A');
    }
    struct Case {
        const char* why;
        const char* codings;
        std::string body;
        std::size_t most_read;  // what is read at most, where the whole stream makes far more
    };
    const Case cases[] = {
        {"dynamic blocks of 16 bytes each, 64 MiB of them", "deflate, gzip",
         gzip_over_copies(dynamic_part, std::size_t{4} << 20), std::size_t{512} << 10},
        {"blocks of a byte each, each with a flush mark, 64 MiB of them", "deflate, gzip",
         gzip_over_copies(fixed_bits.bytes(), std::size_t{32} << 20), std::size_t{768} << 10},
        // Some 20 KB that make a million members, each a block and a header to read.
        {"a million empty gzip members", "gzip, gzip",
         gzip_over_copies(compressed(""), std::size_t{1} << 20, ""), 0},
        // 64K blocks of 64 units each, after half a MiB that is read without a block.
        {"blocks with the largest code tables, a byte each, after a long comment", "deflate, gzip",
         commented_empty_member(std::size_t{512} << 10) +
             gzip_over_copies(largest_bits.bytes(), std::size_t{8} << 10),
         std::size_t{32} << 10},
    };
    for (const Case& c : cases) {
        RawHttpServer server{
            RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: " + std::string(c.codings) +
                      ", chunked\r\n\r\n" + chunked(c.body, 4096)}}};
        HttpRequestParams request = request_to(server.url("/"));
        request.timeout_s = 60;
        HttpResponse response;
        http_request(request, response);
        EXPECT_EQ(gbk_to_utf8(response.status_out), "713 读取数据失败!") << c.why;
        EXPECT_LE(response.body_bytes_out.size(), c.most_read) << c.why;
    }
}

}  // namespace
