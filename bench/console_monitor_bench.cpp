// The console's whole path as the program runs it: a command prints 50 MB of ffmpeg-style
// progress lines through the real console host, and the real console reader appends them to
// the real monitor box of MainWindow, offscreen. Reports MB/s until the end marker shows in
// the box (the reader's pause before the first pass included), and the resident memory
// afterwards. With LR_BENCH_QUICK set (scripts/bench.sh --once) the command prints 2 MB
// instead, to prove the path works in little time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "console_pipe.h"
#include "controls.h"
#include "globals.h"
#include "gui_runtime.h"
#include "window_layouts.h"
#include "windows.h"

#include "resident_memory.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string progress_line =
    "frame=  1200 fps= 25 q=-1.0 size=    6400kB time=00:00:48.00 bitrate=1024.0kbits/s "
    "speed=1.00x    ";
// Worked out by the shell, so the echoed command line does not hold it.
const std::string end_marker = "END_42";

long long output_bytes() {
    const char* quick = std::getenv("LR_BENCH_QUICK");
    return (quick != nullptr && *quick != '\0') ? 2LL * 1024 * 1024 : 50LL * 1024 * 1024;
}

long long rchar_of(const char* io_file) {
    std::ifstream io(io_file);
    std::string field;
    long long value = 0;
    while (io >> field >> value) {
        if (field == "rchar:") {
            return value;
        }
    }
    return 0;
}

/// Bytes read by every thread but this one: the console reader's reads of the pipe, which
/// can be watched without reading the box's text.
long long read_by_other_threads() {
    return rchar_of("/proc/self/io") - rchar_of("/proc/thread-self/io");
}

/// Whether `piece` shows near the end of the box, before at most a prompt.
bool box_end_holds(const std::string& piece) {
    const std::string text = read_control_text(main_window::monitor_box).bytes();
    return text.find(piece, text.size() - std::min<std::size_t>(text.size(), 1024)) !=
           std::string::npos;
}

/// Loads MainWindow as the program does, which starts the console host and the reader, and
/// waits for the host's first prompt in the box.
bool start_program() {
    static int argc = 1;
    static char name[] = "console_monitor_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The program finds "cmd.exe" beside itself or on PATH; this bench lives elsewhere.
    const char* path = std::getenv("PATH");
    setenv("PATH", (std::string(LR_RUN_DIR) + ":" + (path != nullptr ? path : "")).c_str(), 1);
    start_runtime(argc, argv);
    construct_globals();
    load_window(main_window_layout(), false);
    for (int i = 0; i < 100; ++i) {
        wait_handling_events(50ms);
        if (box_end_holds(">")) {
            return true;
        }
    }
    return false;
}

void BM_ConsoleIntoMonitorBox(benchmark::State& state) {
    if (!start_program()) {
        state.SkipWithError("the console host's prompt did not show in the monitor box");
        return;
    }
    const long long line_count = output_bytes() / static_cast<long long>(progress_line.size() + 1);
    const long long printed = line_count * static_cast<long long>(progress_line.size() + 1);
    int box_reads = 0;
    for (auto _ : state) {
        const std::string command = "yes '" + progress_line + "' | head -n " +
                                    std::to_string(line_count) + "; echo END_$((6*7))";
        // The host echoes the command line with CR LF, then the command prints its lines
        // and the marker.
        const auto expected =
            static_cast<long long>(command.size() + 2 + end_marker.size() + 1) + printed;
        const long long read_before = read_by_other_threads();
        const auto started = Clock::now();
        if (!main_console.load()->write_line(Text(command))) {
            state.SkipWithError("write failed");
            return;
        }
        // Reading the box's text costs much more than the reader's appends, so it is read
        // only once the reader has taken the whole output and its last append has had time
        // to be handled; the time is taken before the read that finds the marker.
        bool all_taken = false;
        while (true) {
            wait_handling_events(2ms);
            if (Clock::now() - started > 600s) {
                state.SkipWithError("the end marker did not show in the monitor box");
                return;
            }
            if (!all_taken) {
                all_taken = read_by_other_threads() - read_before >= expected;
                continue;
            }
            const auto seen = Clock::now();
            ++box_reads;
            if (box_end_holds(end_marker + "\r\n")) {
                state.SetIterationTime(std::chrono::duration<double>(seen - started).count());
                break;
            }
        }
    }
    state.SetBytesProcessed(state.iterations() * printed);
    state.counters["MB"] = static_cast<double>(printed) / 1e6;
    state.counters["MB_per_s"] = benchmark::Counter(static_cast<double>(printed) / 1e6,
                                                    benchmark::Counter::kIsIterationInvariantRate);
    state.counters["box_reads"] = box_reads;
    state.counters["resident_MB_after"] = resident_megabytes();
}
BENCHMARK(BM_ConsoleIntoMonitorBox)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
