// http_request along a chain of ten hops on loopback, each hop but the last redirecting and
// setting a number of cookies of its own that every later hop carries, with one cookie of
// the caller's: each hop's Cookie line should cost time linear in the cookies it carries.
// The last hop carries nine times the argument (100,000 would pass the library's 1 MB bound
// on a request's header). CPU time is the calling thread's, where the transport runs; the
// server's threads are not counted.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "http_request.h"
#include "raw_http_server.h"

namespace {

constexpr int hops = 10;

/// The replies of the chain: "/hop/N" redirects to "/hop/N+1" and sets `cookies` cookies
/// named after N, but the last hop answers "arrived".
std::vector<std::string> chain_replies(int cookies) {
    std::vector<std::string> replies;
    for (int hop = 0; hop + 1 < hops; ++hop) {
        std::string reply =
            "HTTP/1.1 302 Found\r\nLocation: /hop/" + std::to_string(hop + 1) + "\r\n";
        for (int cookie = 0; cookie < cookies; ++cookie) {
            reply +=
                "Set-Cookie: h" + std::to_string(hop) + "c" + std::to_string(cookie) + "=1\r\n";
        }
        replies.push_back(reply + "Content-Length: 0\r\n\r\n");
    }
    replies.push_back(raw_response("arrived"));
    return replies;
}

void cookies_along_redirects(benchmark::State& state) {
    const std::vector<std::string> replies = chain_replies(static_cast<int>(state.range(0)));
    const RawHttpServer::Responder responder = [&replies](const std::string& request) {
        const std::size_t at = request.find("/hop/") + 5;
        const int hop = std::stoi(request.substr(at, request.find(' ', at) - at));
        return RawReply{{replies.at(static_cast<std::size_t>(hop))}};
    };
    for (auto _ : state) {
        // A server per round: it keeps every request it received, each carrying the chain's
        // cookies.
        state.PauseTiming();
        auto server = std::make_unique<RawHttpServer>(responder);
        HttpRequestParams request;
        request.url = Text(server->url("/hop/0"));
        request.cookies_in = Text("mine=1");
        state.ResumeTiming();
        HttpResponse response;
        if (http_request(request, response) != Text("arrived")) {
            state.SkipWithError("the chain did not arrive");
            break;
        }
        state.PauseTiming();
        const std::string last = server->requests().back();
        const std::string newest =
            "h" + std::to_string(hops - 2) + "c" + std::to_string(state.range(0) - 1) + "=1; ";
        if (last.find(newest) == std::string::npos ||
            last.find("; mine=1\r\n") == std::string::npos) {
            state.SkipWithError("the last hop did not carry the chain's cookies and the caller's");
            break;
        }
        server.reset();
        state.ResumeTiming();
    }
    state.counters["cookies_per_hop"] = static_cast<double>(state.range(0));
}
BENCHMARK(cookies_along_redirects)->Arg(1000)->Arg(4000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
