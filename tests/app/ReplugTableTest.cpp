// Keys around a replug, over every notification delay the system may have (the
// news of the cable going and coming up to half a second late, or none) and
// every link latency from none to 2 ms: no press is lost and none is made up.
// The rule the program keeps: presses count from the key lines its open read
// as the link came up. A press that went down after that reading and was down
// at a key read of the same open steps the page once, also while the panel
// was still being set up; a key down at that reading was held through the
// absence and never steps; one made and let go before it was never seen. The
// table the test prints gives, for each delay and latency, the presses of
// each kind and the lost and phantom ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/app/DialogFixture.h"

namespace {

using namespace dialogtest;
using tavik::DeviceNews;
using tavik_test::Fn;
using tavik_test::RecordedCall;

constexpr DWORD kReplugMs = 4000;
constexpr DWORD kNoNews = 0xFFFFFFFF;
constexpr ULONGLONG kNever = ~0ull;

// What one run around a replug came to.
struct Trial {
    int nExpected = 0;  // steps the presses should make
    int nSteps = 0;     // steps made after the replug
    bool bHeldThrough = false;
    bool bSeen = false;
};

// The totals of a cell of the table.
struct Cell {
    int nTrials = 0, nSeen = 0, nHeldThrough = 0, nUnseen = 0, nLost = 0, nPhantom = 0;
    void Add(const Trial& t) {
        ++nTrials;
        if (t.bSeen) ++nSeen;
        if (t.bHeldThrough) ++nHeldThrough;
        if (!t.bSeen && !t.bHeldThrough) ++nUnseen;
        if (t.nSteps < t.nExpected) ++nLost;
        if (t.nSteps > t.nExpected) ++nPhantom;
    }
};

class ReplugTableTest : public TavikDlgTest {
protected:
    // The CPU and memory page chosen; the cable out at 2 s, the system saying
    // so dwNewsMs late; back in at kReplugMs, said as late; key 1 pressed at
    // dwPressMs for dwHoldMs. With dwAgainMs, the cable is pulled again that
    // long after the program's open has read the keys, for half a second.
    Trial Run(DWORD dwNewsMs, unsigned nLatencyUs, DWORD dwPressMs, DWORD dwHoldMs,
              DWORD dwAgainMs = 0) {
        CScriptClock clock;
        tavik::CScopedClock scopedClock(&clock);
        sim::CEmulatedPanel panel(clock);
        panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        panel.SetLinkLatencyUs(nLatencyUs);
        tavik_test::CRecordingD2xx rec(panel);
        tavik::CScopedD2xxBackend backend(&rec);
        CProbeDlg dlg(clock, m_desktop, m_proc.Machine());

        // The key reads after the replug: the first of an open is its reading.
        std::vector<ULONGLONG> reads;
        ULONGLONG qwReadingUs = kNever;
        bool bOpening = false;
        bool bAgain = false;
        rec.m_onCall = [&](const RecordedCall& call, size_t) {
            if (!clock.IsStarted() || clock.Elapsed() < kReplugMs || !panel.IsPlugged()) return;
            if (call.fn == Fn::Open) bOpening = true;
            if (call.fn != Fn::GetBitMode) return;
            if (bOpening && qwReadingUs == kNever) {
                qwReadingUs = clock.NowUs();
                if (dwAgainMs) {
                    const DWORD dwReading = clock.Elapsed();
                    clock.At(dwReading + dwAgainMs, [&] {
                        bAgain = true;
                        panel.Unplug();
                        tavik::TellDeviceNews(dlg.IsPanelOpen() ? DeviceNews::PanelChipWent
                                                                : DeviceNews::ChipWent);
                    });
                    clock.At(dwReading + dwAgainMs + 500, [&] {
                        panel.Replug();
                        tavik::TellDeviceNews(DeviceNews::ChipCame);
                    });
                }
            } else if (qwReadingUs != kNever && !bAgain) {
                reads.push_back(clock.NowUs());
            }
            bOpening = false;
        };
        // The physical events at their moment, even in the middle of an open;
        // the news through the loop, late.
        clock.At(1200, [&] { panel.PressKey(0); });
        clock.At(1400, [&] { panel.ReleaseKey(0); });
        clock.At(2000, [&] { panel.Unplug(); });
        if (dwNewsMs != kNoNews) {
            clock.At(2000 + dwNewsMs, [&] {
                tavik::TellDeviceNews(dlg.IsPanelOpen() ? DeviceNews::PanelChipWent
                                                        : DeviceNews::ChipWent);
            });
        }
        clock.At(kReplugMs, [&] { panel.Replug(); });
        if (dwNewsMs != kNoNews)
            clock.At(kReplugMs + dwNewsMs, [] { tavik::TellDeviceNews(DeviceNews::ChipCame); });
        // When the key moved, to the microsecond: it may go down in the very
        // millisecond an open begins.
        ULONGLONG qwDownUs = 0, qwUpUs = 0;
        clock.At(dwPressMs, [&] {
            qwDownUs = clock.NowUs();
            panel.PressKey(1);
        });
        clock.At(dwPressMs + dwHoldMs, [&] {
            qwUpUs = clock.NowUs();
            panel.ReleaseKey(1);
        });
        int nPageAtReplug = -1, nPageAtEnd = -1;
        dlg.InLoopAt(kReplugMs - 100, [&] { nPageAtReplug = dlg.m_pages.Page(); });
        const DWORD dwEnd = std::max(dwPressMs + dwHoldMs, kReplugMs) + 2500;
        dlg.InLoopAt(dwEnd - 100, [&] { nPageAtEnd = dlg.m_pages.Page(); });
        dlg.ExitAt(dwEnd);
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(panel.Violations().empty()) << panel.Violations()[0];
        EXPECT_FALSE(panel.IsOpen());
        EXPECT_EQ(panel.BitMode(), 0);
        EXPECT_EQ(nPageAtReplug, PAGE_CPU_MEM);

        Trial t;
        t.nSteps = (nPageAtEnd - nPageAtReplug + PAGE_COUNT) % PAGE_COUNT;
        EXPECT_NE(qwReadingUs, kNever) << "the panel was never opened again";
        t.bHeldThrough = qwDownUs <= qwReadingUs && qwReadingUs < qwUpUs;
        if (qwDownUs > qwReadingUs) {
            for (ULONGLONG qwRead : reads)
                t.bSeen = t.bSeen || (qwRead >= qwDownUs && qwRead < qwUpUs);
        }
        t.nExpected = t.bSeen ? 1 : 0;
        return t;
    }
};

// The table: presses from half a second before the replug to a second and a
// half after it, held a usual 300 ms; and keys held through the replug.
TEST_F(ReplugTableTest, NoPressLostOrMadeUpAtAnyDelayAndLatency) {
    const DWORD kDelays[] = {0, 10, 27, 50, 100, 150, 200, 250, 300, 400, 500, kNoNews};
    const unsigned kLatencies[] = {0, 125, 500, 1000, 2000};
    std::printf("%-10s %-8s %7s %6s %12s %7s %5s %8s\n", "news", "link", "presses", "seen",
                "held through", "unseen", "lost", "phantom");
    Cell all;
    for (DWORD dwDelay : kDelays) {
        for (unsigned nLatencyUs : kLatencies) {
            Cell cell;
            for (DWORD dwAt = kReplugMs - 500; dwAt <= kReplugMs + 1500; dwAt += 50) {
                SCOPED_TRACE("news " +
                             (dwDelay == kNoNews ? std::string("none")
                                                 : std::to_string(dwDelay) + " ms late") +
                             ", link " + std::to_string(nLatencyUs) + " us, press at " +
                             std::to_string(dwAt) + " ms");
                const Trial t = Run(dwDelay, nLatencyUs, dwAt, 300);
                EXPECT_EQ(t.nSteps, t.nExpected)
                    << (t.bHeldThrough ? "held through the open's reading"
                        : t.bSeen      ? "seen by the open"
                                       : "never seen");
                cell.Add(t);
                all.Add(t);
            }
            std::printf("%-10s %-8s %7d %6d %12d %7d %5d %8d\n",
                        dwDelay == kNoNews ? "none" : (std::to_string(dwDelay) + " ms").c_str(),
                        (std::to_string(nLatencyUs) + " us").c_str(), cell.nTrials, cell.nSeen,
                        cell.nHeldThrough, cell.nUnseen, cell.nLost, cell.nPhantom);
        }
    }
    std::fflush(stdout);
    EXPECT_EQ(all.nLost, 0);
    EXPECT_EQ(all.nPhantom, 0);
    // Every kind came up.
    EXPECT_GT(all.nSeen, 0);
    EXPECT_GT(all.nHeldThrough, 0);
}

// The cable pulled again 100-600 ms after the program's open has read the keys,
// a key held through its return: no step, whether the system tells of it or
// not; a key pressed once it is back steps once.
TEST_F(ReplugTableTest, AQuickSecondUnplugMakesNoStep) {
    Cell all;
    for (DWORD dwDelay : {DWORD{0}, DWORD{200}, DWORD{500}, kNoNews}) {
        for (unsigned nLatencyUs : {0u, 125u, 2000u}) {
            for (DWORD dwAgainMs = 100; dwAgainMs <= 600; dwAgainMs += 100) {
                SCOPED_TRACE("news " +
                             (dwDelay == kNoNews ? std::string("none")
                                                 : std::to_string(dwDelay) + " ms late") +
                             ", link " + std::to_string(nLatencyUs) + " us, again after " +
                             std::to_string(dwAgainMs) + " ms");
                // Held from before the replug until well after the second return.
                const Trial t = Run(dwDelay, nLatencyUs, kReplugMs - 200, 3500, dwAgainMs);
                EXPECT_EQ(t.nSteps, 0);
                all.Add(t);
            }
        }
    }
    EXPECT_EQ(all.nPhantom, 0);
}

}  // namespace
