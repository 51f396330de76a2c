// http_request on loopback, a new connection per call as every call makes one: a 2 KB reply
// over HTTP and HTTPS, and a 100 MB body over each, each beside the same exchange made with a
// bare libcurl easy handle in the same run. The 100 MB cases report throughput and the peak
// resident memory that the call adds, as a multiple of the body. With LR_BENCH_QUICK set
// (scripts/bench.sh --once) the large body is 4 MB.
//
// Two TLS replies without end that only a ceiling stops (each body byte in a record padded to
// 16 KiB; 30 KeyUpdates before each body byte) report the CPU time of the call until it
// fails and the MiB that the server got onto the wire by then; 200,000 KeyUpdates that come
// at once before a response, the CPU time of the call, which the first few dozen end.
//
// A reply in many small gzip members (empty ones, and ones of a short line each) reports the
// CPU time of the call per MiB received, so that the cost per byte of coded replies is in view;
// so does a reply of empty deflate blocks of each type, beside a plain body of its size, and a
// body flushed after every 10 bytes, beside a bare easy handle that undoes its coding itself.
//
// A page at the body ceiling (256 MiB; 4 MiB quick), as read and in a declared charset,
// reports the peak resident memory of the call as a multiple of the body. Each is measured
// in a child process of its own, started for that one call, so that no memory that an
// earlier case left to the allocator can hide part of the peak. Two of them make a text
// larger than the body: byte 0x82 in TSCII is four characters, each a "?", and "é" in
// windows-1252 is two bytes in the code page.

#include <curl/curl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <benchmark/benchmark.h>

#include "http_request.h"
#include "local_http_server.h"
#include "raw_http_server.h"
#include "resident_memory.h"
#include "test_certificates.h"
#include "tls_script_server.h"
#include "zlib_output.h"

namespace {

std::size_t large_body_size() {
    return std::getenv("LR_BENCH_QUICK") != nullptr ? std::size_t{4} << 20 : std::size_t{100} << 20;
}

std::size_t ceiling_body_size() {
    return std::getenv("LR_BENCH_QUICK") != nullptr ? std::size_t{4} << 20 : std::size_t{256} << 20;
}

/// The servers of the run: a 2 KB reply at /small, a large body streamed at /large, and at
/// /page?charset=NAME&fill=HEX a page of the ceiling's size that declares NAME (none when
/// empty). The page is the byte HEX after its head, ASCII "x" without it; in UTF-16 each "xx"
/// is one Chinese character.
struct Servers {
    TestCertificates certificates;
    std::string chunk = std::string(std::size_t{64} * 1024, 'x');
    LocalHttpServer::Handler handler = [this](const httplib::Request& request,
                                              httplib::Response& response) {
        if (request.path == "/small") {
            response.set_content(std::string(2048, 's'), "text/plain");
            return;
        }
        if (request.path == "/page") {
            const std::string charset = request.get_param_value("charset");
            const std::string fill_hex = request.get_param_value("fill");
            const std::string fill =
                fill_hex.empty() ? chunk
                                 : std::string(chunk.size(),
                                               static_cast<char>(std::stoi(fill_hex, nullptr, 16)));
            std::string head = "<html><head>";
            if (!charset.empty()) {
                head += "<meta charset=\"" + charset + "\">";
            }
            head += "</head><body>";
            response.set_content_provider(
                ceiling_body_size(), "text/html",
                [head, fill](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    if (offset < head.size()) {
                        return sink.write(head.data() + offset, head.size() - offset);
                    }
                    return sink.write(fill.data(), std::min(length, fill.size()));
                });
            return;
        }
        response.set_content_provider(
            large_body_size(), "application/octet-stream",
            [this](std::size_t, std::size_t length, httplib::DataSink& sink) {
                return sink.write(chunk.data(), std::min(length, chunk.size()));
            });
    };
    LocalHttpServer http{handler};
    LocalHttpServer https{handler, certificates};
};

Servers& servers() {
    static Servers instance;
    return instance;
}

std::size_t append(char* data, std::size_t /*item_size*/, std::size_t size, void* body) {
    static_cast<std::string*>(body)->append(data, size);
    return size;
}

/// The exchange with a bare easy handle: the body collected in a string, nothing else;
/// with `decode_transfer`, the handle undoes a gzip or deflate transfer coding itself.
std::string bare_curl_get(const std::string& url, bool decode_transfer = false) {
    const std::unique_ptr<CURL, void (*)(CURL*)> easy(curl_easy_init(), curl_easy_cleanup);
    std::string body;
    curl_easy_setopt(easy.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(easy.get(), CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
    curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    curl_easy_setopt(easy.get(), CURLOPT_TRANSFER_ENCODING, decode_transfer ? 1L : 0L);
    curl_easy_perform(easy.get());
    return body;
}

std::size_t http_request_get(const std::string& url) {
    HttpRequestParams request;
    request.url = Text(url);
    HttpResponse response;
    const Text body = http_request(request, response);
    return std::max(body.size(), response.body_bytes_out.size());
}

void small_reply(benchmark::State& state, bool secure, bool bare) {
    const std::string url = (secure ? servers().https : servers().http).url("/small");
    for (auto _ : state) {
        const std::size_t size = bare ? bare_curl_get(url).size() : http_request_get(url);
        if (size != 2048) {
            state.SkipWithError("wrong reply");
            break;
        }
    }
}
BENCHMARK_CAPTURE(small_reply, http_request_http, false, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(small_reply, bare_curl_http, false, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(small_reply, http_request_https, true, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(small_reply, bare_curl_https, true, true)->Unit(benchmark::kMicrosecond);

void large_body(benchmark::State& state, bool secure, bool bare) {
    const std::string url = (secure ? servers().https : servers().http).url("/large");
    const std::size_t size = large_body_size();
    double peak_added = 0;
    for (auto _ : state) {
        const double before = resident_megabytes();
        reset_peak_resident();
        const std::size_t got = bare ? bare_curl_get(url).size() : http_request_get(url);
        peak_added = std::max(peak_added, peak_resident_megabytes() - before);
        if (got != size) {
            state.SkipWithError("wrong body");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_x_body"] = peak_added * 1048576.0 / static_cast<double>(size);
}
BENCHMARK_CAPTURE(large_body, http_request, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(large_body, bare_curl, false, true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(large_body, http_request_https, true, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(large_body, bare_curl_https, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// A TLS reply without end, each body byte in a record padded to 16 KiB or after
/// `key_updates` KeyUpdates: the CPU time of the call, which ends at a ceiling, and the MiB
/// that the server got onto the wire before it did (what the kernel still held included).
void tls_without_end(benchmark::State& state, bool padded, int key_updates) {
    TlsScriptServer server{servers().certificates,
                           [padded, key_updates](const std::string&, TlsScriptConnection& reply) {
                               if (!reply.send("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")) {
                                   return;
                               }
                               reply.pad_records(padded ? 16384 : 0);
                               while (true) {
                                   for (int i = 0; i < key_updates; ++i) {
                                       if (!reply.key_updates()) {
                                           return;
                                       }
                                   }
                                   if (!reply.send("x")) {
                                       return;
                                   }
                               }
                           }};
    for (auto _ : state) {
        benchmark::DoNotOptimize(http_request_get(server.url("/")));
    }
    state.counters["wire_MiB"] = benchmark::Counter(
        static_cast<double>(server.wire_bytes()) / 1048576.0, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(tls_without_end, padded_records, true, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(tls_without_end, key_updates, false, 30)->Unit(benchmark::kMillisecond);

void tls_key_updates_at_once(benchmark::State& state) {
    TlsScriptServer server{servers().certificates,
                           [](const std::string&, TlsScriptConnection& reply) {
                               if (reply.key_updates(200000)) {
                                   reply.send(raw_response("ok"));
                               }
                           }};
    for (auto _ : state) {
        benchmark::DoNotOptimize(http_request_get(server.url("/")));
    }
}
// The server takes about two seconds to make them.
BENCHMARK(tls_key_updates_at_once)->Unit(benchmark::kMillisecond)->Iterations(3);

void gzip_members(benchmark::State& state, const char* line) {
    const std::string member = gzip_member(line);
    std::string body;
    while (body.size() < large_body_size() / 4) {
        body += member;
    }
    RawHttpServer server{RawReply{
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nConnection: close\r\n\r\n" + body}}};
    const std::size_t decoded = body.size() / member.size() * std::string(line).size();
    for (auto _ : state) {
        if (http_request_get(server.url("/")) != decoded) {
            state.SkipWithError("wrong body");
            break;
        }
    }
    const double mebibytes = static_cast<double>(body.size()) / 1048576.0;
    state.counters["cpu_s_per_MiB"] = benchmark::Counter(
        mebibytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(gzip_members, empty, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gzip_members, a_line_each, "<li>an item of a list</li>\n")
    ->Unit(benchmark::kMillisecond);

/// Numbered lines, as a server that sends as it goes writes them, in gzip with a sync flush
/// after every 10 bytes: a small block and an empty one after it for each write.
std::string flushed_every_10_bytes(std::size_t size) {
    std::string text;
    for (int line = 0; text.size() < size; ++line) {
        text += "<li>item " + std::to_string(line) + "</li>\n";
    }
    text.resize(size);
    z_stream stream{};
    deflateInit2(&stream, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    std::string out;
    for (std::size_t at = 0; at <= text.size(); at += 10) {
        deflate_piece(stream, text.data() + at, std::min<std::size_t>(10, text.size() - at),
                      at < text.size() ? Z_SYNC_FLUSH : Z_FINISH, out);
    }
    deflateEnd(&stream);
    return out;
}

/// A body of a quarter of the large size flushed after every 10 bytes under
/// Transfer-Encoding: gzip, read by http_request or by a bare easy handle that undoes the
/// coding itself: the CPU time of the call per MiB of body.
void flushed_body(benchmark::State& state, bool bare) {
    const std::size_t size = large_body_size() / 4;
    RawHttpServer server{
        RawReply{{"HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n"
                  "Connection: close\r\n\r\n" +
                  flushed_every_10_bytes(size)}}};
    const std::string url = server.url("/");
    for (auto _ : state) {
        const std::size_t got = bare ? bare_curl_get(url, true).size() : http_request_get(url);
        if (got != size) {
            state.SkipWithError("wrong body");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["cpu_s_per_MiB"] = benchmark::Counter(
        static_cast<double>(size) / 1048576.0,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(flushed_body, http_request, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(flushed_body, bare_curl, true)->Unit(benchmark::kMillisecond);

/// A raw deflate body of `unit` over and over, none of it making a byte, beside a plain body
/// of as many bytes (`unit` empty): the CPU time of the call per MiB sent. Whatever blocks a
/// server sends, a MiB of them should cost about what a MiB of body costs.
void empty_blocks(benchmark::State& state, std::string_view unit) {
    std::string body;
    while (body.size() < large_body_size() / 4) {
        body += unit.empty() ? std::string_view("plain body") : unit;
    }
    const std::string coding = unit.empty() ? "" : "Transfer-Encoding: deflate\r\n";
    RawHttpServer server{
        RawReply{{"HTTP/1.1 200 OK\r\n" + coding + "Connection: close\r\n\r\n", body}}};
    for (auto _ : state) {
        benchmark::DoNotOptimize(http_request_get(server.url("/")));
    }
    const double mebibytes = static_cast<double>(body.size()) / 1048576.0;
    state.counters["cpu_s_per_MiB"] = benchmark::Counter(
        mebibytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK_CAPTURE(empty_blocks, plain, std::string_view())->Unit(benchmark::kMillisecond);
// Empty blocks of each type, none the last: two stored, four fixed, two dynamic.
BENCHMARK_CAPTURE(empty_blocks, stored, std::string_view("\0\0\0\xff\xff\0\0\0\xff\xff", 10))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(empty_blocks, fixed, std::string_view("\x02\x08\x20\x80\0", 5))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(empty_blocks, dynamic,
                  std::string_view("\x04\xc0\x81\x08\x00\x00\x00\x00\x20\x7f\xeb\x43\x00"
                                   "\x1c\x88\x00\x00\x00\x00\x00\xf2\xb7\x3e",
                                   23))
    ->Unit(benchmark::kMillisecond);

/// The peak resident memory that one http_request of `url` adds, in MiB, measured in a child
/// process made for it; negative when the child fails.
double peak_added_in_child(const std::string& url, std::size_t size) {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        return -1;
    }
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const double before = resident_megabytes();
        reset_peak_resident();
        HttpRequestParams request;
        request.url = Text(url);
        HttpResponse response;
        benchmark::DoNotOptimize(http_request(request, response));
        const std::size_t got = response.body_bytes_out.size();
        const double added = got == size ? peak_resident_megabytes() - before : -1;
        const bool sent = write(ends[1], &added, sizeof added) == sizeof added;
        _exit(sent ? 0 : 1);
    }
    close(ends[1]);
    double added = -1;
    if (child < 0 || read(ends[0], &added, sizeof added) != sizeof added) {
        added = -1;
    }
    close(ends[0]);
    int status = 0;
    if (child > 0) {
        waitpid(child, &status, 0);
    }
    return added;
}

void ceiling_page(benchmark::State& state, const char* charset, const char* fill = "") {
    const std::string url =
        servers().http.url("/page?charset=" + std::string(charset) + "&fill=" + fill);
    const std::size_t size = ceiling_body_size();
    double peak_added = 0;
    for (auto _ : state) {
        const double added = peak_added_in_child(url, size);
        if (added < 0) {
            state.SkipWithError("wrong body");
            break;
        }
        peak_added = std::max(peak_added, added);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["peak_x_body"] = peak_added * 1048576.0 / static_cast<double>(size);
}
BENCHMARK_CAPTURE(ceiling_page, no_charset, "")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ceiling_page, utf_8_ascii, "utf-8")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ceiling_page, utf_16, "utf-16")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ceiling_page, tscii_0x82, "tscii", "82")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK_CAPTURE(ceiling_page, windows_1252_e_acute, "windows-1252", "e9")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
