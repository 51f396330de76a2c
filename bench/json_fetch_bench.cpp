// The live-address fetch's use of JsonObject: create one, parse a 2 KB API reply, read the
// two stream addresses, destroy it; beside the same work with nlohmann::json as the floor,
// and the parts of the JsonObject cost measured apart. The object makes its engine on first
// use, which for the fetch is the parse: one engine per fetch, whose library is loaded as
// bytecode compiled when the program was built.

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "codepage.h"
#include "json_library.h"
#include "json_object.h"
#include "script_engine.h"
#include "text.h"

#include "live_api_reply.h"

namespace {

Text api_reply() {
    return utf8_to_gbk(live_api_reply());
}

void fetch_with_json_object(benchmark::State& state) {
    const Text reply = api_reply();
    const Text video(Text("data.videoUrl"));
    const Text h5(Text("data.h5VideoUrl"));
    for (auto _ : state) {
        JsonObject doc;
        doc.parse(reply);
        benchmark::DoNotOptimize(doc.get(video));
        benchmark::DoNotOptimize(doc.get(h5));
    }
    state.SetLabel(std::to_string(reply.size()) + " bytes");
}
BENCHMARK(fetch_with_json_object)->Unit(benchmark::kMicrosecond);

void fetch_with_nlohmann(benchmark::State& state) {
    const Text reply = api_reply();
    for (auto _ : state) {
        // The same crossing as the engine's: code page 936 in, code page 936 out.
        const nlohmann::json doc = nlohmann::json::parse(gbk_to_utf8(reply), nullptr, false);
        benchmark::DoNotOptimize(utf8_to_gbk(doc["data"]["videoUrl"].get<std::string>()));
        benchmark::DoNotOptimize(utf8_to_gbk(doc["data"]["h5VideoUrl"].get<std::string>()));
    }
}
BENCHMARK(fetch_with_nlohmann)->Unit(benchmark::kMicrosecond);

void bare_engine(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScriptEngine::create());
    }
}
BENCHMARK(bare_engine)->Unit(benchmark::kMicrosecond);

void engine_with_library(benchmark::State& state) {
    for (auto _ : state) {
        ScriptEngine engine = ScriptEngine::create();
        load_json_library(engine);
    }
}
BENCHMARK(engine_with_library)->Unit(benchmark::kMicrosecond);

/// An object's first use: its engine is made then, with the library and the globals.
void json_object_first_use(benchmark::State& state) {
    for (auto _ : state) {
        JsonObject doc;
        benchmark::DoNotOptimize(doc.script_engine());
    }
}
BENCHMARK(json_object_first_use)->Unit(benchmark::kMicrosecond);

/// A parse on an object already in use: a new engine, then the reply evaluated.
void json_object_parse(benchmark::State& state) {
    const Text reply = api_reply();
    JsonObject doc;
    doc.exists(Text());
    for (auto _ : state) {
        doc.parse(reply);
    }
}
BENCHMARK(json_object_parse)->Unit(benchmark::kMicrosecond);

/// The reply alone, compiled and run as parse hands it to the engine, in one engine.
void reply_evaluated(benchmark::State& state) {
    const Text code = Text("var da = eval(") + api_reply() + Text(")");
    ScriptEngine engine = ScriptEngine::create();
    for (auto _ : state) {
        engine.add_code(code);
    }
}
BENCHMARK(reply_evaluated)->Unit(benchmark::kMicrosecond);

void json_object_two_gets(benchmark::State& state) {
    JsonObject doc;
    doc.parse(api_reply());
    const Text video(Text("data.videoUrl"));
    const Text h5(Text("data.h5VideoUrl"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(doc.get(video));
        benchmark::DoNotOptimize(doc.get(h5));
    }
}
BENCHMARK(json_object_two_gets)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
