// find_text and text_between over 1 MB of mixed GBK and ASCII, beside std::string::find on
// the same bytes. The sought text sits once, at the very end, so every search reads it all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "text.h"
#include "text_slicing.h"

namespace {

// The size the phrases must reach before the tail is added; mixed_text stops at the first size at
// or above it, so the text can exceed it by up to one phrase.
constexpr std::size_t text_size = 1 << 20;

/// About 1 MB of phrases as a recorder's pages and logs hold them, half Chinese, half
/// ASCII, in a fixed pseudo-random order, followed by `tail`.
Text mixed_text(const Text& tail) {
    const std::vector<Text> phrases = {
        text_literal("直播间"),     text_literal("正在获取地址，请稍候。"),
        text_literal("开始下载"),   text_literal("停止下载"),
        text_literal("更改路径"),   text_literal("点击预览"),
        text_literal("主播：小王"), Text(" GET /live/stream.m3u8 HTTP/1.1\r\n"),
        Text("videoUrl "),          Text("Content-Type: text/html; charset=gbk\r\n"),
        Text(R"(\path\to\file )"),  Text("\"title\": "),
    };
    // A fixed seed, so every case and every run builds the same phrase order ahead of its tail.
    std::mt19937 random(936);
    std::uniform_int_distribution<std::size_t> pick(0, phrases.size() - 1);
    Text text;
    while (text.size() < text_size) {
        text += phrases[pick(random)];
    }
    // The tail comes after at least text_size bytes of phrases, so a search that starts at the
    // front reads the whole text before finding it.
    return text + tail;
}

struct Case {
    Text text;
    Text sought;
};

Case ascii_case() {
    const Text sought(R"("h5VideoUrl":")");
    return {mixed_text(sought), sought};
}

Case gbk_case() {
    const Text sought = text_literal("录制结束");
    return {mixed_text(sought), sought};
}

// Positions are 1-based: find_text must return the tail's 0-based offset plus one, and
// std::string::find's offset is shifted the same way. For example, a 10-byte text ending in a
// 4-byte sought text must give 7 from both.
void check_found_at_end(benchmark::State& state, const Case& c) {
    const auto at_end = static_cast<int>(c.text.size() - c.sought.size()) + 1;
    if (find_text(c.text, c.sought) != at_end ||
        static_cast<int>(c.text.bytes().find(c.sought.bytes())) + 1 != at_end) {
        state.SkipWithError("the sought text must occur once, at the end");
    }
}

void run_find_text(benchmark::State& state, const Case& c) {
    check_found_at_end(state, c);
    for (auto _ : state) {
        benchmark::DoNotOptimize(find_text(c.text, c.sought));
    }
    // Each search is counted as the whole text, since the sought text is found only at its end.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
}

void run_string_find(benchmark::State& state, const Case& c) {
    check_found_at_end(state, c);
    // Taken before the loop, so the timed loop does nothing but the find.
    const std::string& bytes = c.text.bytes();
    const std::string& sought = c.sought.bytes();
    for (auto _ : state) {
        benchmark::DoNotOptimize(bytes.find(sought));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c.text.size()));
}

void find_text_ascii(benchmark::State& state) {
    run_find_text(state, ascii_case());
}
void string_find_ascii(benchmark::State& state) {
    run_string_find(state, ascii_case());
}
void find_text_gbk(benchmark::State& state) {
    run_find_text(state, gbk_case());
}
void string_find_gbk(benchmark::State& state) {
    run_string_find(state, gbk_case());
}

void text_between_marker_at_end(benchmark::State& state) {
    const Text quote = text_literal("#引号");
    // The check below requires the text between this marker and the next quote to be the tail's
    // address, so the marker is first found at the end.
    const Text left = quote + Text("h5VideoUrl") + quote + Text(":") + quote;
    const Text text = mixed_text(Text(R"("h5VideoUrl":"https://live.example/a.m3u8")"));
    if (text_between(text, left, quote) != Text("https://live.example/a.m3u8")) {
        state.SkipWithError("the marker must be found at the end");
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(text_between(text, left, quote));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

}  // namespace

// Registered with no arguments and no unit, so each runs at the library's default settings.
BENCHMARK(find_text_ascii);
BENCHMARK(string_find_ascii);
BENCHMARK(find_text_gbk);
BENCHMARK(string_find_gbk);
BENCHMARK(text_between_marker_at_end);

BENCHMARK_MAIN();
