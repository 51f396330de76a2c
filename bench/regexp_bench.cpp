// Global matching and replacing over large subjects: every match is found by a search that
// starts where the last one ended, so the whole run should grow with the subject's length,
// not with its square.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>

#include "regexp.h"
#include "text.h"

namespace {

/// `size` bytes of "a", with a double-byte character every 64 bytes so that the subject
/// is not plain ASCII.
Text subject_of(std::size_t size) {
    std::string s;
    s.reserve(size);
    while (s.size() < size) {
        s += (s.size() % 64 == 62) ? "\xD6\xD0" : "a";
    }
    return Text(s);
}

void run_execute(benchmark::State& state, const char* pattern) {
    const Text subject = subject_of(static_cast<std::size_t>(state.range(0)));
    const RegExp regexp(Text(pattern), {.ignore_case = false, .multiline = true, .global = true});
    std::size_t matches = 0;
    for (auto _ : state) {
        const auto found = regexp.execute(subject);
        if (!found) {
            state.SkipWithError("the pattern did not run");
            return;
        }
        matches = found->size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void global_single_letter(benchmark::State& state) {
    run_execute(state, "a");
}

void global_empty_pattern(benchmark::State& state) {
    run_execute(state, "");
}

void global_replace(benchmark::State& state) {
    const Text subject = subject_of(static_cast<std::size_t>(state.range(0)));
    const RegExp regexp(Text("a"), {.ignore_case = true, .multiline = true, .global = true});
    for (auto _ : state) {
        benchmark::DoNotOptimize(regexp.replace(subject, Text("b")));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

constexpr int kb100 = 100 << 10;
constexpr int mb1 = 1 << 20;

BENCHMARK(global_single_letter)->Arg(kb100)->Arg(mb1)->Unit(benchmark::kMillisecond);
BENCHMARK(global_empty_pattern)->Arg(kb100)->Arg(mb1)->Unit(benchmark::kMillisecond);
BENCHMARK(global_replace)->Arg(kb100)->Arg(mb1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
