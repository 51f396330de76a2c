// Replies over TLS as a server shapes its records: what comes off the connection is each
// record whole, padding and the protocol's own messages included, and counts against the
// ceilings as it comes, while an ordinary TLS reply is read whole.

#include "http_request.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "codepage.h"
#include "http_fixture.h"
#include "test_certificates.h"
#include "tls_script_server.h"

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
// The most that may come off the connection for one response.
constexpr std::uint64_t received_ceiling = 272 * mebibyte;
// Padding each record of one byte to this leaves a record of 16 KiB and its header and tag.
constexpr std::size_t padded_record = 16384;

struct Case {
    const char* why;
    TlsScriptServer::Script script;
    std::string status;
    std::size_t most_body;  // the most of the body that may have been read
};

/// Sends `head` and then single bytes, each in a record padded to 16 KiB, until twice the
/// ceiling is on the wire: a reply that ends as it should, but costs more than it may.
void padded_bytes(const std::string& head, TlsScriptConnection& reply) {
    if (!reply.send(head)) {
        return;
    }
    reply.pad_records(padded_record);
    while (reply.sent() < 2 * received_ceiling && reply.send("x")) {
    }
}

/// `messages` (KeyUpdates or session tickets, as `message` sends them) before each of the
/// thousand bytes of a body whose length is told.
void messages_between_bytes(int messages, const std::function<bool()>& message,
                            TlsScriptConnection& reply) {
    if (!reply.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n")) {
        return;
    }
    for (int byte = 0; byte < 1000; ++byte) {
        for (int i = 0; i < messages; ++i) {
            if (!message()) {
                return;
            }
        }
        if (!reply.send("x")) {
            return;
        }
    }
}

TEST(HttpRequestTlsRecords, WhatTheRecordsCarryBesideTheBodyCountsAgainstTheCeilings) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    const std::string read_failed = "713 读取数据失败!";
    const std::string no_response = "712 服务器未响应!";
    const std::vector<Case> cases = {
        {"each body byte in a record padded to 16 KiB",
         [](const std::string&, TlsScriptConnection& reply) {
             padded_bytes("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", reply);
         },
         read_failed, received_ceiling / padded_record},
        {"each header byte in a record padded to 16 KiB",
         [](const std::string&, TlsScriptConnection& reply) {
             padded_bytes("HTTP/1.1 200 OK\r\nX-Padded: ", reply);
             reply.pad_records(0);
             reply.send("\r\nContent-Length: 2\r\n\r\nok");
         },
         no_response, 0},
        {"30 KeyUpdates before each body byte",
         [](const std::string&, TlsScriptConnection& reply) {
             messages_between_bytes(
                 30, [&reply] { return reply.key_updates(); }, reply);
         },
         read_failed, 3},
        {"20 session tickets before each body byte",
         [](const std::string&, TlsScriptConnection& reply) {
             messages_between_bytes(
                 20, [&reply] { return reply.session_ticket(); }, reply);
         },
         read_failed, 4},
        {"1,000 KeyUpdates before the response",
         [](const std::string&, TlsScriptConnection& reply) {
             if (reply.key_updates(1000)) {
                 reply.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
             }
         },
         no_response, 0},
    };
    for (const Case& c : cases) {
        const TlsScriptServer tls{certificates, c.script};
        HttpRequestParams request = request_to(tls.url("/"));
        HttpResponse response;
        const auto start = std::chrono::steady_clock::now();
        http_request(request, response);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(gbk_to_utf8(response.status_out), c.status) << c.why;
        EXPECT_LE(response.body_bytes_out.size(), c.most_body) << c.why;
        // The call ended near the ceiling, long before the server was done.
        EXPECT_LT(tls.wire_bytes(), received_ceiling + 64 * mebibyte) << c.why;
        EXPECT_LT(took, std::chrono::seconds(20)) << c.why;
    }
}

TEST(HttpRequestTlsRecords, AnOrdinaryTlsReplyIsReadWhole) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    struct Whole {
        const char* why;
        std::uint64_t body_mebibytes;
        int key_updates_per_mebibyte;
    };
    for (const Whole& w : {
             Whole{"8 MiB after the usual two session tickets", 8, 0},
             // Past the messages that any reply may bring, and within what its bytes allow.
             Whole{"a KeyUpdate after each MiB of 100 MiB", 100, 1},
             // Counted once, as records: the decrypted stream counted as well would be twice
             // past the ceiling.
             Whole{"the body's ceiling, 256 MiB", 256, 0},
         }) {
        const std::string piece(mebibyte, 'b');
        const TlsScriptServer tls{
            certificates, [&w, &piece](const std::string&, TlsScriptConnection& reply) {
                if (!reply.send("HTTP/1.1 200 OK\r\nContent-Length: " +
                                std::to_string(w.body_mebibytes * mebibyte) + "\r\n\r\n")) {
                    return;
                }
                for (std::uint64_t i = 0; i < w.body_mebibytes; ++i) {
                    for (int k = 0; k < w.key_updates_per_mebibyte; ++k) {
                        if (!reply.key_updates()) {
                            return;
                        }
                    }
                    if (!reply.send(piece)) {
                        return;
                    }
                }
            }};
        HttpRequestParams request = request_to(tls.url("/"));
        HttpResponse response;
        const Text text = http_request(request, response);
        EXPECT_EQ(response.status_out, Text("200 OK")) << w.why;
        EXPECT_EQ(response.body_bytes_out.size(), w.body_mebibytes * mebibyte) << w.why;
        EXPECT_EQ(text.size(), w.body_mebibytes * mebibyte) << w.why;
    }
}

}  // namespace
