// How long the panel's pacing holds Tavik's UI thread up under wine, with the
// FTD2XX.dll that --ftd2xx names (the emulated panel's): an Open, and a page
// change as the key poll makes it (the key read, the clear, the title page's
// 32 writes). Times are the performance counter's, over RUNS of each; the
// controller's own busy time for the page change is printed beside them. Not
// a test: figures for a person to read (tests/e2e-wine/pacing-cost.sh).
//
//   tavik-pacing-probe.exe [RUNS] --ftd2xx C:\...\FTD2XX.dll
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "panel/LcdPanel.h"
#include "status/StatusPages.h"
#include "tests/support/FixedCounters.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CFixedCounters;

void Print(const char* pszWhat, std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    std::printf("%-12s min %7.3f  median %7.3f  max %7.3f ms  (%zu runs)\n", pszWhat, ms.front(),
                ms[ms.size() / 2], ms.back(), ms.size());
}

}  // namespace

int main(int argc, char** argv) {
    const int nRuns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    CFixedCounters counters;
    CLcdPanel lcd;
    CStatusPages pages(lcd, counters);
    std::vector<double> open, change;
    for (int i = 0; i < nRuns; ++i) {
        if (i > 0) lcd.Close();
        Sleep(20);
        const ULONGLONG qwStart = tavik::MicrosecondsNow();
        if (!lcd.Open(0)) {
            std::printf("the panel does not open\n");
            return 1;
        }
        open.push_back(static_cast<double>(tavik::MicrosecondsNow() - qwStart) / 1000.0);
    }
    pages.DefineGlyphs();
    pages.Refresh();
    for (int i = 0; i < nRuns; ++i) {
        Sleep(100);  // the key poll's period: the last instruction long done
        const ULONGLONG qwStart = tavik::MicrosecondsNow();
        lcd.ReadKeys();
        lcd.Clear();
        pages.Refresh();
        change.push_back(static_cast<double>(tavik::MicrosecondsNow() - qwStart) / 1000.0);
    }
    // Where a page change's time goes: the D2XX calls themselves (a key read
    // is three), and a wait as long as the clear's.
    std::vector<double> keys, wait;
    for (int i = 0; i < nRuns; ++i) {
        ULONGLONG qwStart = tavik::MicrosecondsNow();
        lcd.ReadKeys();
        keys.push_back(static_cast<double>(tavik::MicrosecondsNow() - qwStart) / 1000.0);
        qwStart = tavik::MicrosecondsNow();
        tavik::WaitUntilMicroseconds(qwStart + 2187);
        wait.push_back(static_cast<double>(tavik::MicrosecondsNow() - qwStart) / 1000.0);
    }
    lcd.Close();
    Print("Open", open);
    Print("page change", change);
    Print("key read", keys);
    Print("2.187 ms wait", wait);
    HANDLE hTimer = CreateWaitableTimerExW(nullptr, nullptr, 0x00000002, TIMER_ALL_ACCESS);
    std::printf("high-resolution waitable timer: %s\n", hTimer ? "yes" : "no (1 ms tick)");
    if (hTimer) CloseHandle(hTimer);
    // The clear and 32 short writes at the slowest oscillator (190 kHz): the
    // datasheet's 1.53 ms and 37 us (43 us for a character, with its address
    // update) at 270 kHz, stretched by 270/190.
    std::printf("controller busy for a page change: %.3f ms\n",
                (1530.0 + 2 * 37.0 + 30 * 43.0) * 270.0 / 190.0 / 1000.0);
    return 0;
}
