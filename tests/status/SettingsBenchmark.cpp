// How long a settings file takes to read, against its size, up to the 64 KiB
// a file may have: many keys in one section, many sections, and a few keys
// among many comments. Google Benchmark fits the growth (it should be O(N)):
//   build/<dir>/tests/status/tavik_settings_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "status/Settings.h"

namespace {

// A text of about nBytes, made of what line() gives for 0, 1, 2...
template <typename Line>
std::string TextOf(size_t nBytes, const std::string& head, Line line) {
    std::string text = head;
    for (int i = 0; text.size() < nBytes; ++i) text += line(i);
    return text;
}

void Read(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        CSettingsLoad load = ParseSettings("tavik.conf", text);
        benchmark::DoNotOptimize(load);
    }
    state.SetComplexityN(static_cast<int64_t>(text.size()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void KeysInOneSection(benchmark::State& state) {
    Read(state, TextOf(static_cast<size_t>(state.range(0)), "[pages]\n", [](int i) {
             return std::to_string(i % 1000) + "x" + std::to_string(i) + " = disk\n";
         }));
}

void Sections(benchmark::State& state) {
    Read(state, TextOf(static_cast<size_t>(state.range(0)), "",
                       [](int i) { return "[section" + std::to_string(i) + "]\nfull = 1MB/s\n"; }));
}

void CommentsAroundAFewKeys(benchmark::State& state) {
    Read(state, TextOf(static_cast<size_t>(state.range(0)),
                       "[pages]\n1 = title\n2 = disk\n[disk]\nfull = 200MB/s\n",
                       [](int) { return "; " + std::string(60, '-') + "\n"; }));
}

}  // namespace

BENCHMARK(KeysInOneSection)->RangeMultiplier(4)->Range(1 << 10, 64 << 10)->Complexity();
BENCHMARK(Sections)->RangeMultiplier(4)->Range(1 << 10, 64 << 10)->Complexity();
BENCHMARK(CommentsAroundAFewKeys)->RangeMultiplier(4)->Range(1 << 10, 64 << 10)->Complexity();

BENCHMARK_MAIN();
