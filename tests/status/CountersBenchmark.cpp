// The cost of what one refresh of each counter page asks of the system: one
// SampleCpuMem and one SampleDisk, on this machine's /proc.
#include <benchmark/benchmark.h>

#include "status/SystemCounters.h"

namespace {

void BM_SampleCpuMemAndDisk(benchmark::State& state) {
    CSystemCounters counters;
    if (!counters.OpenCounters()) {
        state.SkipWithError("the counters cannot be opened");
        return;
    }
    int cpu = 0, avail = 0, bytes = 0;
    for (auto _ : state) {
        counters.SampleCpuMem(cpu, avail);
        counters.SampleDisk(bytes);
        benchmark::DoNotOptimize(cpu);
        benchmark::DoNotOptimize(avail);
        benchmark::DoNotOptimize(bytes);
    }
}
BENCHMARK(BM_SampleCpuMemAndDisk)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
