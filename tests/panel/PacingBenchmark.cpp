// What the panel's pacing costs the program, on the panel's own clock: how long
// a page change (the key poll that sees the press, the clear, the new page)
// and an Open hold the program up, on links from one that answers at once to
// one of 1 ms frames, at the slowest oscillator, at each pin clock the chip
// may have. The figures are the fake clock's, so they are the same on any
// machine:
//   build/<dir>/tests/panel/tavik_pacing_benchmark
// Arguments: link_us, the round trip of every call (-1: the seeded 0-1000 us
// bursty link of the property test); pins, the pin bytes a baud period.
// Counters, per operation:
//   panel_ms  the time on the panel's clock the program is held
//   sleep_ms  the part of it the driver waited (the rest is the round trips)
//   sleeps    how many waits: each a wake-up of the program on a real system
//   shown_ms  until the last pin byte is out: when the panel shows it all
//   writes, pin_bytes  what went to the chip
#include <benchmark/benchmark.h>

#include "panel/LcdPanel.h"
#include "sim/EmulatedPanel.h"
#include "status/StatusPages.h"
#include "tests/support/FakeClock.h"
#include "tests/support/FixedCounters.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using tavik_test::CFixedCounters;

void SetLink(sim::CEmulatedPanel& panel, int64_t nLinkUs, int nPinFactor) {
    if (nLinkUs < 0) {
        sim::LinkProfile link{1, 0, 1000, true};
        link.nPinClockFactor = nPinFactor;
        panel.SetLink(link);
    } else {
        panel.SetLinkLatencyUs(static_cast<unsigned>(nLinkUs));
        panel.SetPinClockFactor(nPinFactor);
    }
}

struct Bench {
    explicit Bench(const benchmark::State& state) {
        panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        SetLink(panel, state.range(0), static_cast<int>(state.range(1)));
        clock.Advance(100);
    }
    // Everything one operation cost, added up over the iterations.
    struct Totals {
        uint64_t qwPanelUs = 0, qwSleptUs = 0, qwShownUs = 0, nSleeps = 0, nWrites = 0, nBytes = 0;
    };
    template <typename Op>
    void Measure(Totals& t, Op op) {
        rec.ClearCalls();
        const uint64_t qwStart = clock.NowUs(), qwSleptBefore = clock.m_qwSleptUs;
        const int nSleepsBefore = clock.m_nSleeps;
        op();
        t.qwPanelUs += clock.NowUs() - qwStart;
        t.qwSleptUs += clock.m_qwSleptUs - qwSleptBefore;
        t.nSleeps += static_cast<uint64_t>(clock.m_nSleeps - nSleepsBefore);
        t.qwShownUs += panel.PinsDoneAtNs() / 1000 - qwStart;
        for (const auto& call : rec.Calls()) {
            if (call.fn != tavik_test::Fn::Write) continue;
            ++t.nWrites;
            t.nBytes += call.bytes.size();
        }
    }
    void Report(benchmark::State& state, const Totals& t) {
        const auto kAvg = benchmark::Counter::kAvgIterations;
        auto avg = [&](const char* pszName, double value) {
            state.counters[pszName] = benchmark::Counter(value, kAvg);
        };
        avg("panel_ms", static_cast<double>(t.qwPanelUs) / 1e3);
        avg("sleep_ms", static_cast<double>(t.qwSleptUs) / 1e3);
        avg("sleeps", static_cast<double>(t.nSleeps));
        avg("shown_ms", static_cast<double>(t.qwShownUs) / 1e3);
        avg("writes", static_cast<double>(t.nWrites));
        avg("pin_bytes", static_cast<double>(t.nBytes));
        if (panel.ViolationCount() != 0) state.SkipWithError(panel.Violations()[0].c_str());
    }
    tavik_test::CFakeClock clock{1000};
    tavik::CScopedClock scopedClock{&clock};
    sim::CEmulatedPanel panel{clock};
    tavik_test::CRecordingD2xx rec{panel};
    tavik::CScopedD2xxBackend backend{&rec};
    CFixedCounters counters;
    CLcdPanel lcd;
    CStatusPages pages{lcd, counters};
};

void BM_PageChange(benchmark::State& state) {
    Bench b(state);
    b.lcd.Open(0);
    b.pages.DefineGlyphs();
    b.pages.Refresh();
    Bench::Totals t;
    for (auto _ : state) {
        b.panel.PressKey(0);
        b.Measure(t, [&] { b.pages.PollKeys(); });
        b.panel.ReleaseKey(0);
        b.pages.PollKeys();
        b.clock.Advance(100);  // the next poll
    }
    b.Report(state, t);
}

// The CPU page's redraw once a second: its 34 writes, no clear.
void BM_Redraw(benchmark::State& state) {
    Bench b(state);
    b.lcd.Open(0);
    b.pages.DefineGlyphs();
    b.pages.Refresh();
    b.panel.PressKey(0);
    b.pages.PollKeys();
    b.panel.ReleaseKey(0);
    b.pages.PollKeys();
    Bench::Totals t;
    for (auto _ : state) {
        b.clock.Advance(1000);
        b.Measure(t, [&] { b.pages.Refresh(); });
    }
    b.Report(state, t);
}

void BM_Open(benchmark::State& state) {
    Bench b(state);
    Bench::Totals t;
    for (auto _ : state) {
        b.Measure(t, [&] { b.lcd.Open(0); });
        b.lcd.Close();
        b.clock.Advance(100);
    }
    b.Report(state, t);
}

void Links(benchmark::internal::Benchmark* bench) {
    bench->ArgNames({"link_us", "pins"});
    for (int64_t nLinkUs : {0, 125, 1000, -1}) {
        for (int64_t nPins : {16, 5, 4}) bench->Args({nLinkUs, nPins});
    }
}
BENCHMARK(BM_PageChange)->Apply(Links);
BENCHMARK(BM_Redraw)->Apply(Links);
BENCHMARK(BM_Open)->Apply(Links);

}  // namespace

BENCHMARK_MAIN();
