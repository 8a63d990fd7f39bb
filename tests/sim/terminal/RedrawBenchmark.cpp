// The cost of one redraw in tavik-sim: the refresh tick of the CPU and memory
// page (counters sampled from this machine's /proc, the page written through
// the panel driver into the emulated panel), a page change, and the terminal
// picture drawn from it, in place and as plain lines.
#include <benchmark/benchmark.h>

#include <string>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "sim/terminal/LinkClock.h"
#include "sim/terminal/TerminalView.h"
#include "status/StatusPages.h"
#include "status/SystemCounters.h"
#include "win32/Clock.h"

namespace {

struct CpuMemPage {
    CpuMemPage() {
        lcd.Open(0);
        counters.OpenCounters();
        pages.DefineGlyphs();
        NextPage();  // from the title page
    }
    ~CpuMemPage() {
        counters.CloseCounters();
        lcd.Close();
    }
    // A press of key 0 and its release, as the key poll sees them: the press
    // steps to the next page and draws it at once.
    void NextPage() {
        panel.PressKey(0);
        pages.PollKeys();
        panel.ReleaseKey(0);
        pages.PollKeys();
    }
    // As tavik-sim runs it: one clock for the program and the panel, which the
    // emulated link moves on instead of sleeping.
    sim::CLinkClock clock;
    tavik::CScopedClock scopedClock{&clock};
    sim::CEmulatedPanel panel{clock};
    tavik::CScopedD2xxBackend backend{&panel};
    CLcdPanel lcd;
    CSystemCounters counters;
    CStatusPages pages{lcd, counters};
};

void BM_RefreshTick(benchmark::State& state) {
    CpuMemPage page;
    for (auto _ : state) page.pages.Refresh();
}
BENCHMARK(BM_RefreshTick);

// The same tick on the title page: the panel's writes without the counters.
void BM_TitleRefreshTick(benchmark::State& state) {
    CpuMemPage page;
    page.NextPage();  // the disk page
    page.NextPage();  // the title page
    for (auto _ : state) page.pages.Refresh();
}
BENCHMARK(BM_TitleRefreshTick);

// A page change as a key press brings it: the poll that reads the keys, the
// clear, then the page (the release's poll is not counted). Besides its cost,
// the time it takes on the panel's clock: the emulated link's round trips and
// the waits for the controller.
void BM_PageChange(benchmark::State& state) {
    CpuMemPage page;
    uint64_t qwPanelUs = 0;
    for (auto _ : state) {
        page.panel.PressKey(0);
        const uint64_t qwStart = page.clock.NowUs();
        page.pages.PollKeys();
        qwPanelUs += page.clock.NowUs() - qwStart;
        state.PauseTiming();
        page.panel.ReleaseKey(0);
        page.pages.PollKeys();
        state.ResumeTiming();
    }
    state.counters["panel_ms"] = benchmark::Counter(static_cast<double>(qwPanelUs) / 1000.0,
                                                    benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PageChange);

void BM_TerminalRedraw(benchmark::State& state) {
    CpuMemPage page;
    size_t nBytes = 0;
    const auto style =
        state.range(0) == 0 ? sim::CTerminalView::Style::Ansi : sim::CTerminalView::Style::Plain;
    sim::CTerminalView view(page.panel, style, [&](const std::string& s) { nBytes += s.size(); });
    view.Refresh();
    int n = 0;
    for (auto _ : state) {
        // A changed figure each time, as a second's redraw brings.
        page.lcd.Locate(4, 0);
        page.lcd.WriteString((++n & 1) ? " 12%" : " 13%");
        view.Refresh();
    }
    state.counters["bytes"] =
        benchmark::Counter(static_cast<double>(nBytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_TerminalRedraw)->Arg(0)->Arg(1)->ArgNames({"plain"});

}  // namespace

BENCHMARK_MAIN();
