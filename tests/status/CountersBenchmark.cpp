// The cost of what one refresh of each counter page asks of the system: one
// SampleCpuMem and one SampleDisk, on this machine's /proc; and each of the
// figures of the pages to come.
#include <benchmark/benchmark.h>

#include "status/SystemCounters.h"
#include "status/SystemFigures.h"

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

void BM_SampleNetwork(benchmark::State& state) {
    CSystemFigures figures;
    uint64_t received = 0, sent = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(figures.SampleNetwork(received, sent));
        benchmark::DoNotOptimize(received);
    }
}
BENCHMARK(BM_SampleNetwork)->Unit(benchmark::kMicrosecond);

// On a machine without a CPU sensor this is the cost of not looking: /sys is
// listed once a minute of reads.
void BM_CpuTemperature(benchmark::State& state) {
    CSystemFigures figures;
    int tenths = 0;
    for (auto _ : state) benchmark::DoNotOptimize(figures.CpuTemperature(tenths));
}
BENCHMARK(BM_CpuTemperature)->Unit(benchmark::kMicrosecond);

void BM_UptimeLoadAndClock(benchmark::State& state) {
    CSystemFigures figures;
    ULONGLONG seconds = 0;
    tavik::LoadAverages load;
    SYSTEMTIME time{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(figures.Uptime(seconds));
        benchmark::DoNotOptimize(figures.LoadAverage(load));
        figures.LocalTime(time);
        benchmark::DoNotOptimize(time);
    }
}
BENCHMARK(BM_UptimeLoadAndClock)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
