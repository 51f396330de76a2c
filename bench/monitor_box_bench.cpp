// The monitor box over a long recording: 72,000 ffmpeg progress updates, each ending in a
// lone CR as ffmpeg writes them (ten hours at two per second), appended one by one to the
// real box, offscreen. Reports the time per append over the first and the last thousand
// updates, and the resident memory afterwards.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"
#include "windows.h"

#include "resident_memory.h"

namespace {

constexpr int line_count = 72000;
constexpr int sample = 1000;

Text progress_line(int i) {
    const int seconds = i / 2;
    std::array<char, 160> line{};
    std::snprintf(line.data(), line.size(),
                  "frame=%6d fps= 25 q=-1.0 size=%8dkB time=%02d:%02d:%02d.%02d "
                  "bitrate=1024.0kbits/s speed=1.00x    \r",
                  i * 12, i * 64, seconds / 3600, seconds / 60 % 60, seconds % 60, (i % 2) * 50);
    return Text(line.data());
}

void BM_MonitorBoxAppend(benchmark::State& state) {
    static int argc = 1;
    static char name[] = "monitor_box_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    start_runtime(argc, argv);
    construct_globals();
    load_window(main_window_layout(), false);
    double first_us = 0;
    double last_us = 0;
    for (auto _ : state) {
        using Clock = std::chrono::steady_clock;
        auto sample_start = Clock::now();
        for (int i = 0; i < line_count; ++i) {
            if (i == line_count - sample) {
                sample_start = Clock::now();
            }
            append_edit_text(main_window::monitor_box, progress_line(i));
            if (i % 100 == 99) {
                process_events();  // the UI thread paints between the reader's passes
            }
            if (i == sample - 1) {
                first_us =
                    std::chrono::duration<double, std::micro>(Clock::now() - sample_start).count() /
                    sample;
            }
        }
        last_us =
            std::chrono::duration<double, std::micro>(Clock::now() - sample_start).count() / sample;
    }
    state.counters["first_1000_us_per_append"] = first_us;
    state.counters["last_1000_us_per_append"] = last_us;
    state.counters["resident_MB_after"] = resident_megabytes();
}
BENCHMARK(BM_MonitorBoxAppend)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
