// What a client's screen update costs in CPU, beside a built-in page's: the
// lines lcdproc sends each second for its CPU screen, taken by a session and
// the screen drawn into rows; against the CPU and memory page made from its
// figures. Build in Release for figures:
//   build/<dir>/tests/server/tavik_server_benchmark
#include <benchmark/benchmark.h>

#include <string>

#include "server/ClientSession.h"
#include "server/ScreenRender.h"
#include "status/Pages.h"
#include "tests/server/ServerTestSupport.h"

namespace {

void BM_ClientScreenUpdate(benchmark::State& state) {
    tavik_test::CRecordingHost host;
    tavik::CClientSession session(host, tavik::ServerLimits());
    for (const char* pszLine :
         {"hello", "screen_add C", "widget_add C cpu string", "widget_add C cpu% string",
          "widget_add C usni string", "widget_add C total hbar",
          "widget_set C usni 1 2 {U   S   N   I   }"})
        session.HandleLine(pszLine);
    unsigned nFrame = 0;
    for (auto _ : state) {
        session.HandleLine("widget_set C cpu 1 1 {CPU [    ]}");
        session.HandleLine("widget_set C cpu% 11 1 { 12.5%}");
        session.HandleLine("widget_set C total 6 1 9");
        session.Output().clear();
        benchmark::DoNotOptimize(tavik::RenderScreen(*session.Screens()[0], 16, 2, nFrame += 8));
    }
}
BENCHMARK(BM_ClientScreenUpdate);

void BM_CpuMemPage(benchmark::State& state) {
    PageFigures figures;
    figures.nCpu = 50;
    figures.nUsedMB = 200;
    figures.nTotalMB = 1024;
    const CSettings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ComposePage(PageKind::CpuMem, figures, settings, 16, 2, 0));
    }
}
BENCHMARK(BM_CpuMemPage);

}  // namespace

BENCHMARK_MAIN();
