// The panel over a long life: after any single failed call, an unplug and
// replug in any phase, a panel plugged in after start, or a resume, it shows
// the chosen page again within two seconds (within 300 ms of a replug the
// system tells of), says nothing, and tries to open a panel that is away at
// most once a second. When it is tried is CPanelRecovery's rule, tested on
// its own in tests/status.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/DialogFixture.h"
#include "tests/support/CaseName.h"

namespace {

using namespace dialogtest;
using tavik_test::Fn;
using tavik_test::RecordedCall;

// What the panel shows at one moment of a run, with the page the keys chose.
struct Moment {
    DWORD dwAt;
    std::string picture;
    int nPage;
    bool operator==(const Moment& o) const {
        return dwAt == o.dwAt && picture == o.picture && nPage == o.nPage;
    }
};

std::ostream& operator<<(std::ostream& os, const Moment& m) {
    return os << m.dwAt << " ms, page " << m.nPage << ": " << m.picture;
}

// The script of every run: start-up, the title page, a key to the CPU and
// memory page, one to the disk page, one back to the title, redraws and key
// polls between, and the exit. The first key goes down once a panel that
// failed its start-up open is back (a key already held then was pressed while
// it was away, and does not count).
struct KeyHold {
    DWORD dwDown;
    DWORD dwUp;
    int nKey;
};
constexpr KeyHold kHolds[] = {{2000, 3000, 0}, {4000, 5000, 1}, {7000, 8000, 0}};
constexpr DWORD kLookEveryMs = 100;
constexpr DWORD kLastLookMs = 12000;
constexpr DWORD kExitMs = 12500;
constexpr DWORD kRecoveryMs = 2000;

class PanelRecoveryTest : public TavikDlgTest {
protected:
    struct Run {
        std::vector<Moment> moments;
        std::vector<DWORD> callTimes;  // when each D2XX call was made
        std::vector<std::string> messages;
    };

    // The scripted run, with the call numbered nFault failing once (none: -1).
    Run Scripted(size_t nFault) {
        CScriptClock clock;
        tavik::CScopedClock scopedClock(&clock);
        sim::CEmulatedPanel panel(clock);
        panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        tavik_test::CRecordingD2xx rec(panel);
        tavik::CScopedD2xxBackend backend(&rec);
        Run run;
        // A call of the start-up counts as made at the script's 0.
        rec.m_onCall = [&](const RecordedCall&, size_t) {
            run.callTimes.push_back(clock.IsStarted() ? clock.Elapsed() : 0);
        };
        if (nFault != static_cast<size_t>(-1)) rec.FailCallOnce(nFault, FT_IO_ERROR);
        m_messages.clear();
        {
            CProbeDlg dlg(clock, m_desktop, m_proc.Machine());
            for (const KeyHold& hold : kHolds) {
                dlg.InLoopAt(hold.dwDown, [&panel, hold] { panel.PressKey(hold.nKey); });
                dlg.InLoopAt(hold.dwUp, [&panel, hold] { panel.ReleaseKey(hold.nKey); });
            }
            for (DWORD t = 0; t <= kLastLookMs; t += kLookEveryMs) {
                dlg.InLoopAt(t, [&, t] {
                    run.moments.push_back({t, panel.Picture(), dlg.m_pages.Page()});
                });
            }
            dlg.ExitAt(kExitMs);
            EXPECT_EQ(dlg.DoModal(), IDOK);
        }
        run.messages = m_messages;
        EXPECT_FALSE(panel.IsOpen()) << "fault " << nFault;
        EXPECT_EQ(panel.BitMode(), 0) << "fault " << nFault;
        EXPECT_TRUE(panel.Violations().empty())
            << "fault " << nFault << ": " << panel.Violations()[0];
        return run;
    }
};

// Each call of the run fails once, in turn. Two seconds after the failure at
// the latest the panel shows the page the keys chose, drawn as in the run
// without one, and the same page as there: one step behind at most, when the
// failure struck while a key was down before its poll had seen it (a key down
// as the panel comes back was held through the loss, and does not step). The
// program says nothing, but for the start-up's "Device can't open !" when the
// failure struck the first open.
TEST_F(PanelRecoveryTest, AfterAnySingleFailedCallThePanelIsBackWithinTwoSeconds) {
    const Run clean = Scripted(static_cast<size_t>(-1));
    ASSERT_TRUE(clean.messages.empty());
    ASSERT_GT(clean.callTimes.size(), 500u);
    // What each page shows, from the run without a failure.
    std::string pictures[PAGE_COUNT];
    for (const Moment& moment : clean.moments) pictures[moment.nPage] = moment.picture;
    // The start-up's open: FT_Open, the link's set-up, the key read and the
    // controller's initialisation.
    const size_t nOpenCalls = 15;

    int nCompared = 0, nBehind = 0;
    for (size_t nFault = 0; nFault < clean.callTimes.size(); ++nFault) {
        const DWORD dwFault = clean.callTimes[nFault];
        if (dwFault + kRecoveryMs > kLastLookMs) break;
        SCOPED_TRACE("call " + std::to_string(nFault) + " at " + std::to_string(dwFault) + " ms");
        const Run faulty = Scripted(nFault);
        if (nFault < nOpenCalls) {
            EXPECT_TRUE(faulty.messages.empty() ||
                        faulty.messages == std::vector<std::string>{"Device can't open !"});
        } else {
            EXPECT_TRUE(faulty.messages.empty()) << faulty.messages[0];
        }
        const bool bDuringHold =
            std::any_of(std::begin(kHolds), std::end(kHolds),
                        [&](const KeyHold& h) { return dwFault >= h.dwDown && dwFault < h.dwUp; });
        ASSERT_EQ(faulty.moments.size(), clean.moments.size());
        int nSteps = -1;  // behind the run without a failure, once known
        for (size_t i = 0; i < clean.moments.size(); ++i) {
            const Moment& seen = faulty.moments[i];
            if (seen.dwAt < dwFault + kRecoveryMs) continue;
            ASSERT_EQ(seen.picture, pictures[seen.nPage]) << seen;
            const int nBehindNow = (clean.moments[i].nPage - seen.nPage + PAGE_COUNT) % PAGE_COUNT;
            if (nSteps < 0) nSteps = nBehindNow;
            ASSERT_EQ(nBehindNow, nSteps) << seen << "\nwithout the failure: " << clean.moments[i];
            ++nCompared;
        }
        EXPECT_LE(nSteps, bDuringHold ? 1 : 0) << "steps lost";
        if (nSteps > 0) ++nBehind;
    }
    EXPECT_GT(nCompared, 0);
    // Failures during a hold that came before its poll, and only those.
    EXPECT_GT(nBehind, 0);
}

// The cable pulled in each phase of the program's life, and put back with the
// system telling of it: the chosen page is back within 300 ms of the replug,
// and a key pressed then steps it; nothing is said, and while the panel is
// away it is tried at most once a second. A key pressed while the cable is out
// and held through the replug is no new press.
struct UnplugCase {
    const char* name;
    Fn call;          // the kind of call the cable is pulled at
    DWORD dwFrom;     // the first such call from this time on
    bool bReopening;  // in the open that follows a glitch, at its first wake-up nibble
    bool bAboutBox;
    bool bHeldThrough;  // key 0 pressed while the cable is out, released after the replug
};

void PrintTo(const UnplugCase& c, std::ostream* os) { *os << c.name; }

class PanelUnplugTest : public TavikDlgTest, public ::testing::WithParamInterface<UnplugCase> {};

TEST_P(PanelUnplugTest, ThePageIsBackAndStepsOnAKeySoonAfterTheReplug) {
    const UnplugCase& c = GetParam();
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    // Opening: a glitch at 2 s makes the program open the panel again; the
    // cable goes during that open.
    if (c.bReopening) dlg.InLoopAt(2000, [&] { m_rec.FailOnce(Fn::GetBitMode, FT_IO_ERROR); });
    DWORD dwUnplugged = 0;
    std::vector<DWORD> opensWhileAway;
    bool bUnplugged = false;
    int nCallsSinceOpen = 0;
    m_rec.m_onCall = [&](const RecordedCall& call, size_t) {
        if (call.fn == Fn::Open) nCallsSinceOpen = 0;
        ++nCallsSinceOpen;
        if (call.fn == Fn::Open && !m_panel.IsPlugged())
            opensWhileAway.push_back(m_clock.Elapsed());
        if (bUnplugged || m_clock.Elapsed() < c.dwFrom || call.fn != c.call) return;
        // In an open, the first wake-up nibble's write: half way through it.
        if (c.bReopening && nCallsSinceOpen != 10) return;
        bUnplugged = true;
        dwUnplugged = m_clock.Elapsed();
        m_panel.Unplug();
    };
    if (c.bAboutBox)
        dlg.InLoopAt(2500, [&] { ::PostMessageA(dlg.m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); });
    const DWORD kReplugMs = 6000;
    if (c.bHeldThrough) {
        dlg.InLoopAt(5000, [&] { m_panel.PressKey(0); });
        dlg.InLoopAt(kReplugMs + 500, [&] { m_panel.ReleaseKey(0); });
    }
    dlg.InLoopAt(kReplugMs, [&] {
        m_panel.Replug();
        // As udev (or Windows) tells the program's windows.
        tavik::TellDeviceNews(tavik::DeviceNews::ChipCame);
    });
    std::string seen;
    int nPageSeen = -1;
    dlg.InLoopAt(kReplugMs + 300, [&] {
        seen = m_panel.Picture();
        nPageSeen = dlg.m_pages.Page();
        if (!c.bHeldThrough) m_panel.PressKey(1);
    });
    dlg.InLoopAt(kReplugMs + 420, [&] { m_panel.ReleaseKey(1); });
    std::string afterKey;
    int nPageAfterKey = -1;
    dlg.InLoopAt(kReplugMs + 1000, [&] {
        afterKey = m_panel.RowPicture(0);
        nPageAfterKey = dlg.m_pages.Page();
    });
    dlg.InLoopAt(1200, [&] { m_panel.PressKey(0); });
    dlg.InLoopAt(2200, [&] { m_panel.ReleaseKey(0); });
    dlg.ExitAt(kReplugMs + 1500);
    Run(dlg);

    ASSERT_TRUE(bUnplugged) << "the cable was never pulled";
    EXPECT_LT(dwUnplugged, c.bHeldThrough ? 5000 : kReplugMs);
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    // The key chose the CPU and memory page before the cable went.
    EXPECT_EQ(nPageSeen, PAGE_CPU_MEM);
    EXPECT_EQ(seen.substr(0, 4), "CPU:") << seen;
    EXPECT_NE(seen.find("MEM:512M {5}{5}{5}{2}{0}{0}{0}"), std::string::npos) << seen;
    // One step for the key pressed after the replug, none for the one held through it.
    if (c.bHeldThrough) {
        EXPECT_EQ(nPageAfterKey, PAGE_CPU_MEM);
        EXPECT_EQ(afterKey.substr(0, 4), "CPU:") << afterKey;
    } else {
        EXPECT_EQ(nPageAfterKey, PAGE_DISK);
        EXPECT_EQ(afterKey.substr(0, 8), "DISK RW:") << afterKey;
    }
    ASSERT_FALSE(opensWhileAway.empty()) << "the panel was tried while away";
    for (size_t i = 1; i < opensWhileAway.size(); ++i) {
        EXPECT_GE(opensWhileAway[i] - opensWhileAway[i - 1], 1000u)
            << "opens at " << opensWhileAway[i - 1] << " and " << opensWhileAway[i] << " ms";
    }
    ExpectPanelGivenBack();
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations()[0];
}

INSTANTIATE_TEST_SUITE_P(
    EachPhase, PanelUnplugTest,
    ::testing::Values(UnplugCase{"Opening", Fn::Write, 2000, true, false, false},
                      UnplugCase{"Drawing", Fn::Write, 3000, false, false, false},
                      UnplugCase{"Polling", Fn::GetBitMode, 3000, false, false, false},
                      UnplugCase{"AboutBoxOpen", Fn::GetBitMode, 3000, false, true, false},
                      UnplugCase{"DrawingKeyHeldThrough", Fn::Write, 3000, false, false, true},
                      UnplugCase{"PollingKeyHeldThrough", Fn::GetBitMode, 3000, false, false,
                                 true}),
    tavik_test::CaseName<UnplugCase>);

// The cable put back, the system telling of it, in every phase of the slow
// retry and over a fast and a slow USB link: the page is back 300 ms later and
// a key pressed then steps it, every time.
TEST_F(TavikDlgTest, AfterANotifiedReplugAKeyPressed300msLaterStepsThePage) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    for (unsigned nLatencyUs : {sim::CEmulatedPanel::kShortestLinkLatencyUs, 1000u}) {
        for (DWORD dwPhase = 0; dwPhase < 1500; dwPhase += 50) {
            SCOPED_TRACE("link latency " + std::to_string(nLatencyUs) + " us, replug at +" +
                         std::to_string(dwPhase) + " ms");
            CScriptClock clock;
            tavik::CScopedClock scopedClock(&clock);
            sim::CEmulatedPanel panel(clock);
            panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
            panel.SetLinkLatencyUs(nLatencyUs);
            tavik::CScopedD2xxBackend panelBackend(&panel);
            CProbeDlg dlg(clock, m_desktop, m_proc.Machine());
            dlg.InLoopAt(1200, [&] { panel.PressKey(0); });
            dlg.InLoopAt(1400, [&] { panel.ReleaseKey(0); });
            dlg.InLoopAt(2000, [&] { panel.Unplug(); });
            const DWORD dwReplug = 4000 + dwPhase;
            dlg.InLoopAt(dwReplug, [&] {
                panel.Replug();
                tavik::TellDeviceNews(tavik::DeviceNews::ChipCame);
            });
            std::string back;
            dlg.InLoopAt(dwReplug + 300, [&] {
                back = panel.RowPicture(0);
                panel.PressKey(1);
            });
            // A brisk press: longer than one key poll, no more.
            dlg.InLoopAt(dwReplug + 420, [&] { panel.ReleaseKey(1); });
            std::string stepped;
            dlg.InLoopAt(dwReplug + 600, [&] { stepped = panel.RowPicture(0); });
            dlg.ExitAt(dwReplug + 700);
            EXPECT_EQ(dlg.DoModal(), IDOK);
            if (nLatencyUs < 1000) {
                EXPECT_EQ(back.substr(0, 4), "CPU:") << back;
            }
            EXPECT_EQ(stepped.substr(0, 8), "DISK RW:") << stepped;
            EXPECT_TRUE(panel.Violations().empty()) << panel.Violations()[0];
        }
    }
    EXPECT_TRUE(m_messages.empty());
}

// A panel plugged in after start: "Device can't open !" once at start, then
// the rest of the start-up and the title page as soon as it is there: within
// 300 ms when the system tells of it, within the slow retry's second and a
// half (and the open) when it does not.
struct LateCase {
    const char* name;
    bool bTold;
    DWORD dwBackWithinMs;
};

void PrintTo(const LateCase& c, std::ostream* os) { *os << c.name; }

class LatePlugInTest : public TavikDlgTest, public ::testing::WithParamInterface<LateCase> {};

TEST_P(LatePlugInTest, GetsTheRestOfTheStartUp) {
    m_panel.Unplug();
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    const std::vector<DWORD>& opens = RecordOpenTimes();
    const DWORD kPlugMs = 3500;
    dlg.InLoopAt(kPlugMs, [&] {
        m_panel.Replug();
        if (GetParam().bTold) tavik::TellDeviceNews(tavik::DeviceNews::ChipCame);
    });
    bool bQueryBefore = true;
    dlg.InLoopAt(kPlugMs - 100, [&] { bQueryBefore = dlg.m_counters.Query() != nullptr; });
    std::string seen;
    dlg.InLoopAt(kPlugMs + GetParam().dwBackWithinMs, [&] { seen = m_panel.Picture(); });
    // Then the keys work.
    dlg.InLoopAt(kPlugMs + kRecoveryMs + 100, [&] { m_panel.PressKey(1); });
    std::string afterKey;
    dlg.InLoopAt(kPlugMs + kRecoveryMs + 500, [&] { afterKey = m_panel.RowPicture(0); });
    dlg.ExitAt(kPlugMs + kRecoveryMs + 1000);
    Run(dlg);

    EXPECT_EQ(m_messages, std::vector<std::string>{"Device can't open !"});
    EXPECT_FALSE(bQueryBefore) << "the counters wait for the panel";
    EXPECT_EQ(seen, "= Quillomarve = \nPress any key ! ");
    EXPECT_EQ(afterKey.substr(0, 4), "CPU:") << afterKey;
    // The start-up's open, then the slow retry until the panel is there.
    ASSERT_GE(opens.size(), 3u);
    for (size_t i = 1; i < opens.size() && opens[i] < kPlugMs; ++i) {
        EXPECT_EQ(opens[i] - opens[i - 1], 1500u) << i;
    }
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations()[0];
    ExpectPanelGivenBack();
}

INSTANTIATE_TEST_SUITE_P(ToldOrNot, LatePlugInTest,
                         ::testing::Values(LateCase{"Told", true, 300},
                                           LateCase{"FoundByTheRetry", false, 1800}),
                         tavik_test::CaseName<LateCase>);

// A panel plugged in while "Device can't open !" is still up: the box's own
// loop hands the dialog the device notification, and the rest of the start-up
// runs then. Once the box is gone the program goes on as if the panel had come
// after it: with its counters, the title page and the keys; without them (the
// memory counter cannot be added), with nothing drawn and no key polled.
struct BoxUpCase {
    const char* name;
    bool bCounters;
};

void PrintTo(const BoxUpCase& c, std::ostream* os) { *os << c.name; }

class PluggedInWhileTheBoxIsUpTest : public TavikDlgTest,
                                     public ::testing::WithParamInterface<BoxUpCase> {};

TEST_P(PluggedInWhileTheBoxIsUpTest, GoesOnAsIfPluggedInAfterIt) {
    const bool bCounters = GetParam().bCounters;
    if (!bCounters) m_proc.Remove("proc/meminfo");
    m_panel.Unplug();
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg* pDlg = nullptr;
    CTavikDlg::CDesktop desktop = m_desktop;
    desktop.showMessage = [&](LPCSTR psz, UINT) {
        m_messages.push_back(psz);
        if (m_messages.size() == 1) {
            // The user reads the box for a while, and plugs the panel in.
            m_clock.Advance(1500);
            m_panel.Replug();
            WPARAM wParam = 0;
            LPARAM lParam = 0;
            tavik::DeviceNewsMessage(tavik::DeviceNews::ChipCame, wParam, lParam);
            pDlg->SendMessage(WM_DEVICECHANGE, wParam, lParam);
        }
        return IDOK;
    };
    CProbeDlg dlg(m_clock, desktop, m_proc.Machine());
    pDlg = &dlg;
    int nReadsBefore = -1;
    std::string seen;
    dlg.InLoopAt(1500, [&] {
        nReadsBefore = m_rec.Count(Fn::GetBitMode);
        seen = m_panel.Picture();
        m_panel.PressKey(0);
    });
    dlg.InLoopAt(1900, [&] { m_panel.ReleaseKey(0); });
    int nReadsAfter = -1;
    std::string afterKey;
    dlg.InLoopAt(2500, [&] {
        nReadsAfter = m_rec.Count(Fn::GetBitMode);
        afterKey = m_panel.RowPicture(0);
    });
    dlg.ExitAt(3000);
    Run(dlg);

    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations()[0];
    ExpectPanelGivenBack();
    if (bCounters) {
        EXPECT_EQ(m_messages, std::vector<std::string>{"Device can't open !"});
        EXPECT_EQ(seen, "= Quillomarve = \nPress any key ! ");
        EXPECT_EQ(afterKey.substr(0, 4), "CPU:") << afterKey;
        return;
    }
    EXPECT_EQ(m_messages,
              (std::vector<std::string>{"Device can't open !", "PdhAddCounter (Sta=c0000bb8)"}));
    EXPECT_EQ(seen, kBlankRow + "\n" + kBlankRow);
    EXPECT_EQ(afterKey, kBlankRow);
    EXPECT_EQ(nReadsAfter, nReadsBefore) << "no key poll runs without the counters";
}

INSTANTIATE_TEST_SUITE_P(CountersOrNot, PluggedInWhileTheBoxIsUpTest,
                         ::testing::Values(BoxUpCase{"WithCounters", true},
                                           BoxUpCase{"CountersFail", false}),
                         tavik_test::CaseName<BoxUpCase>);

// The system's news of FTDI chips while the panel is open. Its own chip gone
// (udev's "remove" of the device the program holds): the panel is given up at
// once, with no key poll or drawing on the dead chip meanwhile, and it is back
// soon after the news of its return. Another FTDI chip gone: a key poll finds
// the panel still there, and it stays. News of other devices is none.
TEST_F(TavikDlgTest, NewsOfThePanelsChipWhileItIsOpen) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    size_t nCallsBefore = 0;
    bool bOpenAfterOther = false, bOpenAfterNone = false, bOpenAfterOwn = true;
    dlg.InLoopAt(1000, [&] { tavik::TellDeviceNews(tavik::DeviceNews::ChipWent); });
    dlg.InLoopAt(1050, [&] {
        bOpenAfterOther = dlg.IsPanelOpen();
        tavik::AfxBroadcastDeviceChange();
    });
    dlg.InLoopAt(1100, [&] { bOpenAfterNone = dlg.IsPanelOpen(); });
    dlg.InLoopAt(2000, [&] {
        m_panel.Unplug();
        tavik::TellDeviceNews(tavik::DeviceNews::PanelChipWent);
    });
    dlg.InLoopAt(2001, [&] {
        bOpenAfterOwn = dlg.IsPanelOpen();
        nCallsBefore = m_rec.Calls().size();
    });
    size_t nCallsAway = 0;
    dlg.InLoopAt(3900, [&] { nCallsAway = m_rec.Calls().size() - nCallsBefore; });
    dlg.InLoopAt(4000, [&] {
        m_panel.Replug();
        tavik::TellDeviceNews(tavik::DeviceNews::ChipCame);
    });
    std::string back;
    dlg.InLoopAt(4300, [&] { back = m_panel.RowPicture(0); });
    dlg.ExitAt(4500);
    Run(dlg);
    EXPECT_TRUE(bOpenAfterOther);
    EXPECT_TRUE(bOpenAfterNone);
    EXPECT_FALSE(bOpenAfterOwn) << "still open after its chip went";
    // Away for 1.9 s: the slow retry's open, failing at FT_Open, and nothing else.
    EXPECT_EQ(nCallsAway, 1u);
    EXPECT_EQ(back, "= Quillomarve = ");
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations()[0];
    ExpectPanelGivenBack();
}

// Windows keeps a WM_TIMER it had already queued when KillTimer comes: a
// retry tick may still arrive once the panel is back. It must not open the
// panel a second time (and clear what it shows).
TEST_F(TavikDlgTest, ALateRetryTickLeavesAnOpenPanelAlone) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    int nCalls = -1;
    dlg.InLoopAt(2030, [&] {
        const int nBefore = static_cast<int>(m_rec.Calls().size());
        dlg.SendMessage(WM_TIMER, TIMER_PANEL, 0);
        nCalls = static_cast<int>(m_rec.Calls().size()) - nBefore;
    });
    dlg.ExitAt(2500);
    Run(dlg);
    EXPECT_EQ(nCalls, 0) << "the tick used the panel";
    EXPECT_EQ(m_panel.RowPicture(0), "= Quillomarve = ");
    EXPECT_TRUE(m_messages.empty());
}

// The PC sleeps and the panel loses its power meanwhile, its handle with it:
// after the resume the page the user chose is back, the panel opened once
// more, quietly. (The next test shows the resume itself at work.)
TEST_F(TavikDlgTest, AfterAResumeThePanelIsSetUpAgain) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    dlg.InLoopAt(1200, [&] { m_panel.PressKey(0); });
    dlg.InLoopAt(1600, [&] { m_panel.ReleaseKey(0); });
    size_t nOpensBefore = 0;
    dlg.InLoopAt(3000, [&] {
        nOpensBefore = static_cast<size_t>(m_rec.Count(Fn::Open));
        // The machine sleeps for a minute; the panel loses its power and gets it back.
        m_clock.Suspend(60000);
        m_panel.Unplug();
        m_panel.Replug();
    });
    std::string seen;
    size_t nOpensAfter = 0;
    dlg.InLoopAt(3000 + kRecoveryMs, [&] {
        seen = m_panel.Picture();
        nOpensAfter = static_cast<size_t>(m_rec.Count(Fn::Open));
    });
    dlg.ExitAt(3000 + kRecoveryMs + 500);
    Run(dlg);

    EXPECT_EQ(nOpensAfter, nOpensBefore + 1) << "opened again once";
    EXPECT_EQ(seen.substr(0, 4), "CPU:") << seen;
    EXPECT_TRUE(m_messages.empty()) << m_messages[0];
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations()[0];
    ExpectPanelGivenBack();
}

// A resume with the handle still answering: no failure to notice, but the
// panel is set up again all the same.
TEST_F(TavikDlgTest, AResumeSetsThePanelUpAgainEvenWhenItsHandleStillAnswers) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    size_t nOpens = 0;
    dlg.InLoopAt(2000, [&] {
        nOpens = static_cast<size_t>(m_rec.Count(Fn::Open));
        m_clock.Suspend(5000);
    });
    size_t nOpensAfter = 0;
    std::string seen;
    dlg.InLoopAt(2500, [&] {
        nOpensAfter = static_cast<size_t>(m_rec.Count(Fn::Open));
        seen = m_panel.RowPicture(0);
    });
    dlg.ExitAt(3000);
    Run(dlg);
    EXPECT_EQ(nOpensAfter, nOpens + 1);
    EXPECT_EQ(seen, "= Quillomarve = ");
    EXPECT_TRUE(m_messages.empty());
    ExpectPanelGivenBack();
}

}  // namespace
