// What the panel's pacing costs the program, on the panel's own clock: how long
// a page change (the key poll that sees the press, the clear, the new page)
// and an Open hold the program up, on links from one that answers at once to
// one of 1 ms frames, at the slowest oscillator. The figures are the fake
// clock's, so they are the same on any machine:
//   build/<dir>/tests/panel/tavik_pacing_benchmark
// Counters: panel_ms, the time on the panel's clock per operation; sleep_ms,
// the part of it the driver waited (the rest is the link's round trips).
#include <benchmark/benchmark.h>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "status/StatusPages.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedCounters.h"

namespace {

using tavik_test::CFixedCounters;

// The link of a benchmark's argument: a fixed round trip in microseconds, or,
// for -1, the seeded 0-1000 us bursty link of the property test.
void SetLink(sim::CEmulatedPanel& panel, int64_t nArg) {
    if (nArg < 0) {
        panel.SetLink({1, 0, 1000, true});
    } else {
        panel.SetLinkLatencyUs(static_cast<unsigned>(nArg));
    }
}

struct Bench {
    explicit Bench(int64_t nLink) {
        panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        SetLink(panel, nLink);
        clock.Advance(100);
    }
    void Report(benchmark::State& state, uint64_t qwPanelUs, uint64_t qwSleptUs) {
        const auto kAvg = benchmark::Counter::kAvgIterations;
        state.counters["panel_ms"] = benchmark::Counter(static_cast<double>(qwPanelUs) / 1e3, kAvg);
        state.counters["sleep_ms"] = benchmark::Counter(static_cast<double>(qwSleptUs) / 1e3, kAvg);
    }
    tavik_test::CFakeClock clock{1000};
    tavik::CScopedClock scopedClock{&clock};
    sim::CEmulatedPanel panel{clock};
    tavik::CScopedD2xxBackend backend{&panel};
    CFixedCounters counters;
    CLcdPanel lcd;
    CStatusPages pages{lcd, counters};
};

void BM_PageChange(benchmark::State& state) {
    Bench b(state.range(0));
    b.lcd.Open(0);
    b.pages.DefineGlyphs();
    b.pages.Refresh();
    uint64_t qwPanelUs = 0, qwSleptUs = 0;
    for (auto _ : state) {
        b.panel.PressKey(0);
        const uint64_t qwStart = b.clock.NowUs(), qwSleptBefore = b.clock.m_qwSleptUs;
        b.pages.PollKeys();
        qwPanelUs += b.clock.NowUs() - qwStart;
        qwSleptUs += b.clock.m_qwSleptUs - qwSleptBefore;
        b.panel.ReleaseKey(0);
        b.pages.PollKeys();
        b.clock.Advance(100);  // the next poll
    }
    b.Report(state, qwPanelUs, qwSleptUs);
    if (b.panel.ViolationCount() != 0) state.SkipWithError(b.panel.Violations()[0].c_str());
}
BENCHMARK(BM_PageChange)->Arg(0)->Arg(125)->Arg(1000)->Arg(-1)->ArgNames({"link_us"});

void BM_Open(benchmark::State& state) {
    Bench b(state.range(0));
    uint64_t qwPanelUs = 0, qwSleptUs = 0;
    for (auto _ : state) {
        const uint64_t qwStart = b.clock.NowUs(), qwSleptBefore = b.clock.m_qwSleptUs;
        b.lcd.Open(0);
        qwPanelUs += b.clock.NowUs() - qwStart;
        qwSleptUs += b.clock.m_qwSleptUs - qwSleptBefore;
        b.lcd.Close();
        b.clock.Advance(100);
    }
    b.Report(state, qwPanelUs, qwSleptUs);
    if (b.panel.ViolationCount() != 0) state.SkipWithError(b.panel.Violations()[0].c_str());
}
BENCHMARK(BM_Open)->Arg(0)->Arg(125)->Arg(1000)->Arg(-1)->ArgNames({"link_us"});

}  // namespace

BENCHMARK_MAIN();
