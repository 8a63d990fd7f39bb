// The main dialog on the headless loop, for tests: a fixture /proc, a test
// clock that runs a script, the dialog with its insides open, and a fixture
// with the emulated panel behind a recorder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "app/TavikDlg.h"
#include "d2xx/D2xxBackend.h"
#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "tests/support/RecordingD2xx.h"
#include "win32/Clock.h"

namespace dialogtest {

constexpr UINT WM_SCRIPT = WM_APP + 50;
inline const std::string kBlankRow(16, ' ');

// A machine of 1024 MB, 512 MB available, and one whole disk, behind the /proc readers.
class CProcFiles : public tavik_test::CProcFixture {
public:
    CProcFiles() {
        Write("proc/meminfo", tavik_test::MeminfoText(1048576, 524288));
        Stat(100, 100, 800);
        Write("proc/diskstats", tavik_test::DiskLine(8, 0, "sda", 1000, 1000));
        AddWholeDisk("sda");
    }
    // The processors' total ticks: user, system, idle.
    void Stat(int nUser, int nSystem, int nIdle) const {
        tavik_test::CpuTicks ticks{};
        ticks.user = static_cast<uint64_t>(nUser);
        ticks.system = static_cast<uint64_t>(nSystem);
        ticks.idle = static_cast<uint64_t>(nIdle);
        Write("proc/stat", tavik_test::StatText(ticks));
    }
};

// A test clock that runs a script: each step when the clock passes its time,
// counted from the end of the dialog's start-up. Steps run when the program
// sleeps, never while the emulated link holds a call up. A sleep that reaches
// a step ends there, at the step's time: a message the step posts (a device
// notification, a look at the panel) is served by the loop then, as a real
// loop wakes for it, not at the loop's next timer. The program's own sleeps
// (the panel's waits) sleep again for the rest.
class CScriptClock : public tavik_test::CFakeClock {
public:
    void SleepUs(ULONGLONG qwUs) override {
        if (!m_bStarted) {
            tavik_test::CFakeClock::SleepUs(qwUs);
            return;
        }
        const ULONGLONG qwEndUs = NowUs() + qwUs;
        const size_t nNext = NextStep();
        if (nNext == m_steps.size() || StepUs(m_steps[nNext]) > qwEndUs) {
            tavik_test::CFakeClock::SleepUs(qwUs);
            return;
        }
        if (StepUs(m_steps[nNext]) > NowUs())
            tavik_test::CFakeClock::SleepUs(StepUs(m_steps[nNext]) - NowUs());
        // Every step due by now, by index: a step may add steps.
        for (size_t i = 0; i < m_steps.size(); ++i) {
            if (m_steps[i].bDone || Elapsed() < m_steps[i].dwAt) continue;
            m_steps[i].bDone = true;
            std::function<void()> fn = m_steps[i].fn;
            fn();
        }
    }
    void At(DWORD dwAt, std::function<void()> fn) {
        auto it = std::upper_bound(m_steps.begin(), m_steps.end(), dwAt,
                                   [](DWORD t, const Step& step) { return t < step.dwAt; });
        m_steps.insert(it, {dwAt, std::move(fn), false});
    }
    void Start() {
        m_dwBase = NowMs();
        m_bStarted = true;
    }
    // Milliseconds since the start-up ended.
    DWORD Elapsed() const { return NowMs() - m_dwBase; }
    bool IsStarted() const { return m_bStarted; }

private:
    struct Step {
        DWORD dwAt;
        std::function<void()> fn;
        bool bDone;
    };
    // The first step not yet run (the steps are in the order of their times).
    size_t NextStep() const {
        size_t i = 0;
        while (i < m_steps.size() && m_steps[i].bDone) ++i;
        return i;
    }
    ULONGLONG StepUs(const Step& step) const {
        return (static_cast<ULONGLONG>(m_dwBase) + step.dwAt) * 1000u;
    }
    DWORD m_dwBase = 0;
    bool m_bStarted = false;
    std::vector<Step> m_steps;  // in the order of their times
};

// The dialog with its insides open to the test. Script steps that look at the
// panel or the window run from the message loop, never in the middle of a
// drawing (the panel sleeps on the clock too).
class CProbeDlg : public CTavikDlg {
public:
    CProbeDlg(CScriptClock& clock, CDesktop desktop, const tavik::CMachine& machine)
        : CTavikDlg(NULL, std::move(desktop), machine), m_clock(clock) {}
    CProbeDlg(CScriptClock& clock, CDesktop desktop, const tavik::CMachine& machine,
              const CSettings& settings, const std::string& settingsMessage)
        : CTavikDlg(NULL, std::move(desktop), machine, settings, settingsMessage), m_clock(clock) {}

    using CTavikDlg::m_bShowAllowed;
    using CTavikDlg::m_counters;
    using CTavikDlg::m_nid;
    using CTavikDlg::m_pages;

    bool IsPanelOpen() const { return m_lcd.IsOpened() != FALSE; }

    // Runs fn from the loop once the clock reaches dwAt.
    void InLoopAt(DWORD dwAt, std::function<void()> fn) {
        m_steps.push_back(std::move(fn));
        WPARAM nStep = m_steps.size() - 1;
        m_clock.At(dwAt, [this, nStep] { ::PostMessageA(m_hWnd, WM_SCRIPT, nStep, 0); });
    }
    // The program's own way out, at dwAt.
    void ExitAt(DWORD dwAt) {
        m_clock.At(dwAt, [] { tavik::AfxPostAppExit(); });
    }

protected:
    BOOL OnInitDialog() override {
        BOOL b = CTavikDlg::OnInitDialog();
        m_clock.Start();
        return b;
    }
    afx_msg LRESULT OnScript(WPARAM wParam, LPARAM) {
        m_steps[wParam]();
        return 0;
    }

private:
    CScriptClock& m_clock;
    std::vector<std::function<void()>> m_steps;

    DECLARE_MESSAGE_MAP()
};

inline std::string Glyphs(std::initializer_list<int> codes) {
    std::string s;
    for (int n : codes) s += "{" + std::to_string(n) + "}";
    return s;
}

struct TrayCall {
    DWORD dwMessage;
    NOTIFYICONDATAA data;
    size_t nPanelCalls;  // D2XX calls made before it
    bool bPanelOpen;
};

class TavikDlgTest : public ::testing::Test {
protected:
    TavikDlgTest() { m_panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz); }

    // Runs the dialog; it must end by the exit command.
    void Run(CProbeDlg& dlg) { EXPECT_EQ(dlg.DoModal(), IDOK); }

    void ExpectPanelGivenBack() {
        EXPECT_FALSE(m_panel.IsOpen());
        EXPECT_EQ(m_panel.BitMode(), 0) << "the chip is left in bit-bang mode";
    }

    // From now on, the time of each FT_Open, in the returned list.
    const std::vector<DWORD>& RecordOpenTimes() {
        m_rec.m_onCall = [this](const tavik_test::RecordedCall& call, size_t) {
            if (call.fn == tavik_test::Fn::Open) m_opens.push_back(m_clock.Elapsed());
        };
        return m_opens;
    }

    CScriptClock m_clock;
    sim::CEmulatedPanel m_panel{m_clock};
    tavik_test::CRecordingD2xx m_rec{m_panel};
    CProcFiles m_proc;
    std::vector<std::string> m_messages;
    std::vector<TrayCall> m_tray;
    std::vector<DWORD> m_opens;
    tavik::CScopedClock m_scopedClock{&m_clock};
    // The dialogs' message boxes and tray calls, for the test to read.
    CTavikDlg::CDesktop m_desktop{
        [this](LPCSTR psz, UINT nType) {
            m_messages.push_back(psz);
            EXPECT_EQ(nType & 0x0F, MB_OK);
            return IDOK;
        },
        [this](DWORD dwMessage, PNOTIFYICONDATAA pData) {
            m_tray.push_back({dwMessage, *pData, m_rec.Calls().size(), m_panel.IsOpen()});
            return TRUE;
        }};
};

}  // namespace dialogtest
