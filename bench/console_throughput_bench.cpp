// The console host's throughput: a command prints 50 MB through the host (UTF-8 to code
// page 936) into the program's pipe, drained as fast as it comes (console_monitor_bench
// measures the whole path into the monitor box). Also the CPU that the program and the host
// use while the console runs idle.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "console_pipe.h"

namespace {

using namespace std::chrono_literals;

constexpr long long output_bytes = 50LL * 1024 * 1024;

/// Starts the console host and waits for its first prompt.
bool start_console(ConsolePipe& console) {
    if (!console.start(Text(LR_RUN_DIR "/cmd"))) {
        return false;
    }
    std::string output;
    for (int i = 0; i < 500 && (output.empty() || output.back() != '>'); ++i) {
        output += console.read_all().str();
        std::this_thread::sleep_for(10ms);
    }
    return !output.empty();
}

void BM_ConsoleHostThroughput(benchmark::State& state) {
    ConsolePipe console;
    if (!start_console(console)) {
        state.SkipWithError("console host did not start");
        return;
    }
    for (auto _ : state) {
        const std::string line =
            "head -c " + std::to_string(output_bytes) + " /dev/zero | tr '\\0' 'x'; echo; echo END";
        if (!console.write_line(Text(line))) {
            state.SkipWithError("write failed");
            return;
        }
        long long received = 0;
        std::string tail;
        while (true) {
            const Bytes chunk = console.read_all();
            if (chunk.empty()) {
                std::this_thread::sleep_for(1ms);
                continue;
            }
            received += static_cast<long long>(chunk.size());
            // Only the last bytes matter for spotting the end marker and the next prompt.
            tail += chunk.str();
            if (tail.size() > 64) {
                tail.erase(0, tail.size() - 64);
            }
            if (tail.find("END\n") != std::string::npos && tail.back() == '>') {
                break;
            }
        }
        benchmark::DoNotOptimize(received);
    }
    state.SetBytesProcessed(state.iterations() * output_bytes);
    console.close();
}
BENCHMARK(BM_ConsoleHostThroughput)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

double cpu_seconds_of(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field;
    // utime and stime are fields 14 and 15; the command name holds no blank here ("cmd").
    for (int i = 1; i <= 13; ++i) {
        stat >> field;
    }
    double user = 0;
    double system = 0;
    stat >> user >> system;
    return (user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double own_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

/// The reader's loop, as console_reader runs it, against an idle console for two seconds.
void BM_IdleConsoleCpu(benchmark::State& state) {
    ConsolePipe console;
    if (!start_console(console)) {
        state.SkipWithError("console host did not start");
        return;
    }
    std::ifstream children("/proc/self/task/" + std::to_string(gettid()) + "/children");
    int host_pid = 0;
    children >> host_pid;
    double program_cpu = 0;
    double host_cpu = 0;
    for (auto _ : state) {
        const double program_before = own_cpu_seconds();
        const double host_before = cpu_seconds_of(host_pid);
        const auto end = std::chrono::steady_clock::now() + 2s;
        while (std::chrono::steady_clock::now() < end && console.is_running()) {
            benchmark::DoNotOptimize(console.read_all_text());
            std::this_thread::sleep_for(500ms);
        }
        program_cpu = own_cpu_seconds() - program_before;
        host_cpu = cpu_seconds_of(host_pid) - host_before;
    }
    state.counters["program_cpu_percent"] = program_cpu / 2.0 * 100;
    state.counters["host_cpu_percent"] = host_cpu / 2.0 * 100;
    console.close();
}
BENCHMARK(BM_IdleConsoleCpu)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
