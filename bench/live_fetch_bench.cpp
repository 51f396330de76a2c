// The live-address fetch from the click on "开始获取" to the label written, against a local
// HTTPS API server with a 2 KB reply, in the real window offscreen. Beside it the floor of the
// same work: the same request made by a bare libcurl easy handle (a new one each time, as
// every fetch makes a new connection), and the two members read with nlohmann::json. The
// JsonObject's share is measured in json_fetch_bench.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "codepage.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "handlers.h"
#include "http_request.h"
#include "live_address_fetch.h"
#include "live_api_hosts.h"
#include "live_api_port.h"
#include "local_http_server.h"
#include "test_certificates.h"
#include "window_layouts.h"
#include "windows.h"

#include "live_api_reply.h"

namespace {

/// The test CA and the API server, made once, before the window starts any thread.
struct ApiServer {
    TestCertificates certificates;
    std::string reply = live_api_reply();
    LocalHttpServer server{[this](const httplib::Request&, httplib::Response& response) {
                               response.set_content(reply, "application/json");
                           },
                           certificates, false, live_api_port()};
};

ApiServer& api_server() {
    static ApiServer api;
    return api;
}

const char* const page_address = "https://live.example/#/12345678?from=share";

void click_to_label(benchmark::State& state) {
    if (api_server().server.port() == 0) {
        state.SkipWithError("the API server's port is in use");
        return;
    }
    static int argc = 1;
    static char name[] = "live_fetch_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    start_runtime(argc, argv);
    if (window_handle(main_window::number) == 0) {
        construct_globals();
        load_window(main_window_layout(), false);
    }
    write_control_text(main_window::page_address_box, Text(page_address));
    const Text before("-");
    for (auto _ : state) {
        write_control_text(main_window::stream_address_label, before);
        on_fetch_click();
        while (read_control_text(main_window::stream_address_label) == before) {
            process_events();  // the worker's label write waits for the UI thread
        }
    }
    state.SetLabel(gbk_to_utf8(read_control_text(main_window::stream_address_label)));
}
BENCHMARK(click_to_label)->Unit(benchmark::kMillisecond)->UseRealTime();

/// The parts apart: the fetch's work without the worker thread and the label's round trip,
/// and its request alone.
void fetch_on_the_ui_thread(benchmark::State& state) {
    for (auto _ : state) {
        fetch_live_address();
    }
}
BENCHMARK(fetch_on_the_ui_thread)->Unit(benchmark::kMillisecond)->UseRealTime();

void request_alone(benchmark::State& state) {
    for (auto _ : state) {
        HttpRequestParams request;
        request.url = replace_text(live_request_template(), Text("VID"), Text("12345678"));
        request.headers_in = live_request_headers();
        HttpResponse response;
        benchmark::DoNotOptimize(http_request(request, response));
    }
}
BENCHMARK(request_alone)->Unit(benchmark::kMillisecond)->UseRealTime();

std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

void bare_curl_and_nlohmann(benchmark::State& state) {
    if (api_server().server.port() == 0) {
        state.SkipWithError("the API server's port is in use");
        return;
    }
    const std::string url =
        replace_text(live_request_template(), Text("VID"), Text("12345678")).bytes();
    // The header lines that the fetch sends.
    const std::string referer = "Referer: https://" + live_site_host().bytes() + "/";
    const char* const user_agent =
        "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)";
    const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(
        [&] {
            curl_slist* list = nullptr;
            for (const char* line :
                 {"Cookie: wxa_level=1", "X-Requested-With: com.android.browser", referer.c_str(),
                  user_agent, "Accept: text/html, application/xhtml+xml, */*",
                  "Accept-Encoding: gbk, GB2312", "Accept-Language: zh-cn",
                  "Cache-Control: no-cache"}) {
                list = curl_slist_append(list, line);
            }
            return list;
        }(),
        curl_slist_free_all);
    std::string shown;
    for (auto _ : state) {
        const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                       curl_easy_cleanup);
        std::string body;
        curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl.get(), CURLOPT_CAINFO, std::getenv("SSL_CERT_FILE"));
        curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, append_body);
        curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
        if (curl_easy_perform(curl.get()) != CURLE_OK) {
            state.SkipWithError("the request failed");
            return;
        }
        const auto json = nlohmann::json::parse(body, nullptr, false);
        const std::string video = json["data"].value("videoUrl", "");
        const std::string h5 = json["data"].value("h5VideoUrl", "");
        shown = h5.find("m3u8") != std::string::npos ? h5 : video;
        benchmark::DoNotOptimize(shown);
    }
    state.SetLabel(shown);
}
BENCHMARK(bare_curl_and_nlohmann)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    api_server();  // the certificates' environment is set before any other thread starts
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
