// Every conversion of the code page module and the charset step over 1 MiB made of one
// character repeated: a character that converts, beside one that has no form on the other
// side (each becomes "?"), so that the two rows of a direction can be read side by side.
// Both must cost about the same: a page in a language the code page lacks is no slower.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

#include "charset.h"
#include "codepage.h"

namespace {

constexpr std::size_t input_size = std::size_t{1} << 20;

std::string repeated(std::string_view unit) {
    std::string s;
    s.reserve(input_size + unit.size());
    while (s.size() < input_size) {
        s += unit;
    }
    return s;
}

std::u16string repeated(std::u16string_view unit) {
    std::u16string s;
    while (s.size() * 2 < input_size) {
        s += unit;
    }
    return s;
}

void finish(benchmark::State& state, std::size_t input_bytes) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input_bytes));
}

/// UTF-8 to code page 936: 中 converts, 한 and 😀 do not.
void utf8_to_gbk_mib(benchmark::State& state, const char* character) {
    const std::string in = repeated(character);
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf8_to_gbk(in));
    }
    finish(state, in.size());
}
BENCHMARK_CAPTURE(utf8_to_gbk_mib, convertible_zhong, "\u4E2D")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(utf8_to_gbk_mib, unconvertible_hangul, "\uD55C")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(utf8_to_gbk_mib, unconvertible_emoji, "\U0001F600")
    ->Unit(benchmark::kMillisecond);

/// UTF-16 to code page 936.
void utf16_to_gbk_mib(benchmark::State& state, const char16_t* character) {
    const std::u16string in = repeated(std::u16string_view(character));
    for (auto _ : state) {
        benchmark::DoNotOptimize(utf16_to_gbk(in));
    }
    finish(state, in.size() * 2);
}
BENCHMARK_CAPTURE(utf16_to_gbk_mib, convertible_zhong, u"\u4E2D")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(utf16_to_gbk_mib, unconvertible_hangul, u"\uD55C")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(utf16_to_gbk_mib, unconvertible_emoji, u"\U0001F600")
    ->Unit(benchmark::kMillisecond);

// Code page 936 to UTF-8 and UTF-16: D6 D0 is 中; A1 40 is a valid pair that the code page
// leaves unassigned, so it has no Unicode form.
void gbk_to_utf8_mib(benchmark::State& state, const char* character) {
    const Text in(repeated(character));
    for (auto _ : state) {
        benchmark::DoNotOptimize(gbk_to_utf8(in));
    }
    finish(state, in.size());
}
BENCHMARK_CAPTURE(gbk_to_utf8_mib, convertible_zhong, "\xD6\xD0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gbk_to_utf8_mib, unconvertible_a140, "\xA1\x40")->Unit(benchmark::kMillisecond);

void gbk_to_utf16_mib(benchmark::State& state, const char* character) {
    const Text in(repeated(character));
    for (auto _ : state) {
        benchmark::DoNotOptimize(gbk_to_utf16(in));
    }
    finish(state, in.size());
}
BENCHMARK_CAPTURE(gbk_to_utf16_mib, convertible_zhong, "\xD6\xD0")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(gbk_to_utf16_mib, unconvertible_a140, "\xA1\x40")->Unit(benchmark::kMillisecond);

/// A named charset to UTF-8: valid UTF-8 beside bytes that are no UTF-8 at all.
void charset_to_utf8_mib(benchmark::State& state, const char* character) {
    const std::string in = repeated(character);
    for (auto _ : state) {
        benchmark::DoNotOptimize(charset_bytes_to_utf8(in, "utf-8"));
    }
    finish(state, in.size());
}
BENCHMARK_CAPTURE(charset_to_utf8_mib, convertible_zhong, "\u4E2D")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(charset_to_utf8_mib, malformed_ff, "\xFF")->Unit(benchmark::kMillisecond);

/// A page declared as `charset` brought to a Text, as http_request re-decodes it.
void page_to_text_mib(benchmark::State& state, const char* charset, const char* character) {
    const Bytes in(repeated(character));
    const Text name(charset);
    for (auto _ : state) {
        benchmark::DoNotOptimize(decode_charset(in, name, std::numeric_limits<std::size_t>::max()));
    }
    finish(state, in.size());
}
BENCHMARK_CAPTURE(page_to_text_mib, utf8_convertible_zhong, "utf-8", "\u4E2D")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_to_text_mib, utf8_unconvertible_hangul, "utf-8", "\uD55C")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_to_text_mib, utf8_unconvertible_emoji, "utf-8", "\U0001F600")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_to_text_mib, big5_convertible_zhong, "big5", "\xA4\xA4")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(page_to_text_mib, euc_kr_unconvertible_hangul, "euc-kr", "\xC7\xD1")
    ->Unit(benchmark::kMillisecond);

/// A thread's first conversions each way, thread start and end included: what a short-lived
/// worker pays before its first text. The code page's tables are the process's, filled before
/// the timing starts; each thread opens only the C library's converters of its own.
void first_conversions_on_a_new_thread(benchmark::State& state) {
    const Text gbk("\xD6\xD0");
    benchmark::DoNotOptimize(utf16_to_gbk(gbk_to_utf16(gbk)));
    for (auto _ : state) {
        std::thread([&gbk] { benchmark::DoNotOptimize(utf16_to_gbk(gbk_to_utf16(gbk))); }).join();
    }
}
BENCHMARK(first_conversions_on_a_new_thread)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
