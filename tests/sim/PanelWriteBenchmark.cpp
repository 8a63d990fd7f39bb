// What the emulated panel costs its host for a page: the 34 writes of a 16x2
// page (an address and 16 characters a row, one instruction a write) with
// each instruction followed in its write by N copies of its last pin byte, as
// a driver that lets the chip's pin clock keep the short waits sends them.
// The argument is N: 0 is the bare six bytes an instruction. A run of equal
// bytes should cost the emulator about what one byte does.
//   build/<dir>/tests/sim/tavik_panel_write_benchmark
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"

namespace {

constexpr BYTE kRs = 0x10;
constexpr BYTE kE = 0x20;

// One instruction or character, its nibbles strobed on E, then nIdle copies
// of its last byte.
std::vector<BYTE> Framed(BYTE nValue, bool bRs, int nIdle) {
    const BYTE r = bRs ? kRs : 0;
    const BYTE h = static_cast<BYTE>(r | (nValue >> 4));
    const BYTE l = static_cast<BYTE>(r | (nValue & 0x0F));
    std::vector<BYTE> pins = {h, static_cast<BYTE>(h | kE), h, l, static_cast<BYTE>(l | kE), l};
    pins.insert(pins.end(), static_cast<size_t>(nIdle), l);
    return pins;
}

struct Bench {
    explicit Bench(int nIdle) {
        panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        clock.Advance(20);
        panel.Open(0, &h);
        panel.SetBaudRate(h, 38400);
        panel.SetBitMode(h, 0xFF, 1);
        for (BYTE n : {3, 3, 3, 2}) {
            Write({n, static_cast<BYTE>(n | kE), n});
            clock.Advance(5);
        }
        Write(Framed(0x0C, false, nIdle));
        clock.Advance(1);
        Write(Framed(0x01, false, nIdle));
        clock.Advance(3);
        for (int nRow = 0; nRow < 2; ++nRow) {
            page.push_back(Framed(static_cast<BYTE>(0x80 | (nRow * 0x40)), false, nIdle));
            for (int i = 0; i < 16; ++i)
                page.push_back(Framed(static_cast<BYTE>('A' + i), true, nIdle));
        }
    }
    void Write(std::vector<BYTE> pins) {
        DWORD n = 0;
        panel.Write(h, pins.data(), static_cast<DWORD>(pins.size()), &n);
    }
    void Page() {
        for (std::vector<BYTE>& pins : page) {
            DWORD n = 0;
            panel.Write(h, pins.data(), static_cast<DWORD>(pins.size()), &n);
        }
    }

    tavik_test::CFakeClock clock;
    sim::CEmulatedPanel panel{clock};
    FT_HANDLE h = nullptr;
    std::vector<std::vector<BYTE>> page;
};

void BM_Page(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)));
    for (auto _ : state) bench.Page();
    if (bench.panel.ViolationCount() != 0) state.SkipWithError(bench.panel.Violations()[0].c_str());
    state.counters["bytes"] = static_cast<double>(bench.page.size() * bench.page[0].size());
}
BENCHMARK(BM_Page)->Arg(0)->Arg(40)->Arg(200);

}  // namespace

BENCHMARK_MAIN();
