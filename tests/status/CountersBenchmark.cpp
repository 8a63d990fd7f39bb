// The cost of what one refresh of each counter page asks of the system: one
// SampleCpuMem and one SampleDisk, on this machine's /proc; and each of the
// figures of the pages to come. Instructions per read: one case under
// callgrind (valgrind --tool=callgrind tavik_counters_benchmark
// --benchmark_filter=BM_CpuLoads), the reader's inclusive instructions, as
// callgrind_annotate --inclusive=yes --tree=caller gives them, over its calls.
#include <benchmark/benchmark.h>

#include "figures/ClockText.h"
#include "figures/Gpu.h"
#include "figures/PageFigures.h"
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

// The readers of the pages to come, one read each; what a machine has not
// (a battery, a graphics card) is the cost of finding it has none.
void BM_CpuLoads(benchmark::State& state) {
    tavik::CCpuLoads loads;
    std::vector<int> percents;
    for (auto _ : state) benchmark::DoNotOptimize(loads.Read(percents));
}
BENCHMARK(BM_CpuLoads)->Unit(benchmark::kMicrosecond);

void BM_PhysicalNetwork(benchmark::State& state) {
    tavik::CNetworkTraffic network;
    uint64_t received = 0, sent = 0;
    for (auto _ : state) benchmark::DoNotOptimize(network.Read(received, sent));
}
BENCHMARK(BM_PhysicalNetwork)->Unit(benchmark::kMicrosecond);

void BM_RootFilesystem(benchmark::State& state) {
    tavik::FilesystemFill fill;
    for (auto _ : state) benchmark::DoNotOptimize(tavik::ReadFilesystemFill("", fill));
}
BENCHMARK(BM_RootFilesystem)->Unit(benchmark::kMicrosecond);

void BM_Battery(benchmark::State& state) {
    tavik::CBattery battery;
    tavik::BatteryState figures;
    for (auto _ : state) benchmark::DoNotOptimize(battery.Read(figures));
}
BENCHMARK(BM_Battery)->Unit(benchmark::kMicrosecond);

void BM_Gpu(benchmark::State& state) {
    tavik::CGpu gpu;
    tavik::GpuFigures figures;
    for (auto _ : state) benchmark::DoNotOptimize(gpu.Read(figures));
}
BENCHMARK(BM_Gpu)->Unit(benchmark::kMicrosecond);

void BM_TopProcessesByCpu(benchmark::State& state) {
    tavik::CTopProcesses processes;
    std::vector<tavik::ProcessUse> top;
    for (auto _ : state)
        benchmark::DoNotOptimize(processes.Read(tavik::CTopProcesses::ByCpu, 4, top));
}
BENCHMARK(BM_TopProcessesByCpu)->Unit(benchmark::kMicrosecond);

void BM_ClockRows(benchmark::State& state) {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    for (auto _ : state)
        benchmark::DoNotOptimize(tavik::ClockRows(tavik::kDefaultClockPattern, time, 16, 2));
}
BENCHMARK(BM_ClockRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
