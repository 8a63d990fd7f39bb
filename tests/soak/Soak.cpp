#include "tests/soak/Soak.h"

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <iomanip>
#include <iterator>
#include <queue>
#include <random>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "app/TavikDlg.h"
#include "d2xx/D2xxBackend.h"
#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "tests/support/RecordingD2xx.h"  // Fn
#include "win32/Clock.h"

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's own count of the bytes in use: its malloc is not glibc's.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace soak {

namespace {

using tavik_test::Fn;

constexpr UINT WM_SOAK_JUDGE = WM_APP + 60;
constexpr ULONGLONG kMs = 1000;
constexpr ULONGLONG kSecond = 1000 * kMs;
// A second is judged once the panel has been left alone this long.
constexpr ULONGLONG kGraceUs = 2 * kSecond;

uint64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

std::string Glyphs(const char* pszCodes) {
    std::string s;
    for (const char* p = pszCodes; *p; ++p) s += std::string("{") + *p + "}";
    return s;
}

// What each page shows over the machine of the soak: 1024 MB, 512 MB of it
// available, processors and disks at rest.
const std::string kPictures[PAGE_COUNT] = {
    "= Quillomarve = \nPress any key ! ",
    "CPU:  0% " + Glyphs("0000000") + "\nMEM:512M " + Glyphs("5552000"),
    "DISK RW:   0KB/s\n" + Glyphs("0000000000000000"),
};

// A test clock that hands the soak each moment it has something to do:
// physical events (a key, the cable, a fault) when the program sleeps, even
// in the middle of a drawing, as they come in life. A sleep that reaches one
// ends there, so that the loop serves at once what it posted.
class CSoakClock : public tavik_test::CFakeClock {
public:
    void SleepUs(ULONGLONG qwUs) override {
        const ULONGLONG qwEndUs = NowUs() + qwUs;
        if (!m_onDue || m_qwDueUs > qwEndUs) {
            tavik_test::CFakeClock::SleepUs(qwUs);
            return;
        }
        if (m_qwDueUs > NowUs()) tavik_test::CFakeClock::SleepUs(m_qwDueUs - NowUs());
        m_onDue();
    }
    std::function<void()> m_onDue;
    ULONGLONG m_qwDueUs = ~0ull;
};

// Between the program and the panel: makes the armed call fail once, and
// tells of every call before it goes on. It keeps nothing of the calls, so a
// month of them costs no memory.
class CFaultyLink : public tavik::ID2xxBackend {
public:
    explicit CFaultyLink(tavik::ID2xxBackend& inner) : m_inner(inner) {}

    // The next call of fn fails with status.
    void FailNext(Fn fn, FT_STATUS status) {
        m_bArmed = true;
        m_fn = fn;
        m_status = status;
    }
    std::function<void(Fn fn)> m_onCall;

    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override {
        return Refuses(Fn::Open) ? m_status : m_inner.Open(nDevice, pHandle);
    }
    FT_STATUS Close(FT_HANDLE h) override {
        return Refuses(Fn::Close) ? m_status : m_inner.Close(h);
    }
    FT_STATUS Write(FT_HANDLE h, LPVOID p, DWORD n, LPDWORD pnWritten) override {
        if (!Refuses(Fn::Write)) return m_inner.Write(h, p, n, pnWritten);
        if (pnWritten) *pnWritten = 0;
        return m_status;
    }
    FT_STATUS SetBaudRate(FT_HANDLE h, ULONG nBaud) override {
        return Refuses(Fn::SetBaudRate) ? m_status : m_inner.SetBaudRate(h, nBaud);
    }
    FT_STATUS ResetDevice(FT_HANDLE h) override {
        return Refuses(Fn::ResetDevice) ? m_status : m_inner.ResetDevice(h);
    }
    FT_STATUS Purge(FT_HANDLE h, ULONG nMask) override {
        return Refuses(Fn::Purge) ? m_status : m_inner.Purge(h, nMask);
    }
    FT_STATUS SetBitMode(FT_HANDLE h, UCHAR nMask, UCHAR nMode) override {
        return Refuses(Fn::SetBitMode) ? m_status : m_inner.SetBitMode(h, nMask, nMode);
    }
    FT_STATUS GetBitMode(FT_HANDLE h, PUCHAR pValue) override {
        return Refuses(Fn::GetBitMode) ? m_status : m_inner.GetBitMode(h, pValue);
    }

private:
    bool Refuses(Fn fn) {
        m_onCall(fn);
        if (!m_bArmed || fn != m_fn) return false;
        m_bArmed = false;
        return true;
    }

    tavik::ID2xxBackend& m_inner;
    bool m_bArmed = false;
    Fn m_fn = Fn::Write;
    FT_STATUS m_status = FT_OK;
};

class CWorld;

// The program's dialog, watched: after each message it handles, the page
// steps it made are laid at the presses that may have made them.
// Boxes answered at once and a tray no one looks at: the soak reads the panel.
CTavikDlg::CDesktop QuietDesktop() {
    return {[](LPCSTR, UINT) { return IDOK; }, [](DWORD, PNOTIFYICONDATAA) { return TRUE; }};
}

class CSoakDlg : public CTavikDlg {
public:
    explicit CSoakDlg(CWorld& world);
    using CTavikDlg::m_lcd;
    using CTavikDlg::m_pages;

protected:
    BOOL OnInitDialog() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    afx_msg LRESULT OnJudge(WPARAM, LPARAM);

private:
    CWorld& m_world;
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CSoakDlg, CTavikDlg)
ON_MESSAGE(WM_SOAK_JUDGE, OnJudge)
END_MESSAGE_MAP()

// The machine, the panel, the user and the judge.
class CWorld {
public:
    // The machine the program's counters read: the world's /proc.
    tavik::CMachine Machine() const { return m_proc.Machine(); }

    CWorld(uint64_t nSeed, double dDays) : m_rng(nSeed) {
        m_report.nSeed = nSeed;
        m_report.dDays = dDays;
        m_qwEndUs = static_cast<ULONGLONG>(dDays * 86400.0 * kSecond);
        m_panel.SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        m_proc.Write("proc/meminfo", tavik_test::MeminfoText(1048576, 524288));
        tavik_test::CpuTicks ticks{};
        ticks.user = 100;
        ticks.system = 100;
        ticks.idle = 800;
        m_proc.Write("proc/stat", tavik_test::StatText(ticks));
        m_proc.Write("proc/diskstats", tavik_test::DiskLine(8, 0, "sda", 1000, 1000));
        m_proc.AddWholeDisk("sda");
        m_link.m_onCall = [this](Fn fn) { OnCall(fn); };
        m_clock.m_onDue = [this] { RunDue(); };
    }

    SoakReport Run() {
        {
            CSoakDlg dlg(*this);
            m_pDlg = &dlg;
            dlg.DoModal();
            m_pDlg = nullptr;
        }
        for (const Press& press : m_presses) Resolve(press);
        m_report.nViolations = m_panel.ViolationCount();
        if (!m_panel.Violations().empty()) m_report.firstViolation = m_panel.Violations()[0];
        return m_report;
    }

    // The start-up is over: the soak begins.
    void Started() {
        m_qwStartUs = m_clock.NowUs();
        m_qwQuietSinceUs = m_qwStartUs;
        At(kSecond, [this] { Judge(); });
        At(Uniform(60, 600) * kSecond, [this] { Fault(); });
        At(Uniform(1000, 20000) * kMs, [this] { PressKeys(); });
        At(m_qwEndUs, [] { tavik::AfxPostAppExit(); });
    }

    // Before a message: when it began. After it: the steps it made.
    ULONGLONG BeginMessage() {
        const ULONGLONG qwBefore = m_qwMessageUs;
        m_qwMessageUs = m_clock.NowUs();
        return qwBefore;
    }
    void EndMessage(ULONGLONG qwBefore) {
        const int nPage = m_pDlg->m_pages.Page();
        for (int nSteps = (nPage - m_nPage + PAGE_COUNT) % PAGE_COUNT; nSteps > 0; --nSteps) Step();
        m_nPage = nPage;
        m_qwMessageUs = qwBefore;
    }

    // Each second: is the page the program chose on the panel, drawn right?
    void JudgeNow() {
        const ULONGLONG qwNow = m_clock.NowUs();
        if (m_panel.IsPlugged() && qwNow - m_qwQuietSinceUs >= kGraceUs) {
            ++m_report.nSecondsJudged;
            const std::string picture = m_panel.Picture();
            if (picture != kPictures[m_pDlg->m_pages.Page()]) {
                if (m_report.nSecondsWrong++ == 0) {
                    m_report.firstWrong = When(qwNow) + ", page " +
                                          std::to_string(m_pDlg->m_pages.Page()) + ":\n" + picture;
                }
            }
        }
        m_report.nHeapEnd = HeapInUse();
        if (m_report.nHeapStart == 0 && qwNow - m_qwStartUs >= 60 * kSecond)
            m_report.nHeapStart = m_report.nHeapEnd;
    }

private:
    // What the program could make of a press. Plugged: the panel plugged in
    // and open from its start to its end, it must step once. Unplugged: made
    // with the cable out, it must not step. Other: made while the panel was
    // on its way back, or cut by a fault, it may step once or not at all.
    enum class Kind { Plugged, Unplugged, Other };
    struct Press {
        ULONGLONG qwDownUs;
        ULONGLONG qwUpUs;  // ~0 while held
        Kind kind;         // by what the program could see of it when it went down
        uint64_t nDisturbance;
        int nSteps;
        ULONGLONG qwQuietSinceUs;  // the last disturbance before it went down
    };
    struct Event {
        ULONGLONG qwAtUs;
        uint64_t nOrder;
        std::function<void()> fn;
        bool operator>(const Event& o) const {
            return qwAtUs != o.qwAtUs ? qwAtUs > o.qwAtUs : nOrder > o.nOrder;
        }
    };

    ULONGLONG Uniform(ULONGLONG nFrom, ULONGLONG nTo) {
        return std::uniform_int_distribution<ULONGLONG>(nFrom, nTo)(m_rng);
    }
    bool Chance(double d) { return std::bernoulli_distribution(d)(m_rng); }
    std::string When(ULONGLONG qwUs) const {
        const unsigned long long ms = (qwUs - m_qwStartUs) / kMs;
        const unsigned long long s = ms / 1000;
        char sz[48];
        std::snprintf(sz, sizeof sz, "day %llu %02llu:%02llu:%02llu.%03llu", s / 86400,
                      s / 3600 % 24, s / 60 % 60, s % 60, ms % 1000);
        return sz;
    }

    // fn at qwAfterUs from the start of the soak, or after qwUs from now.
    void At(ULONGLONG qwAfterUs, std::function<void()> fn) {
        m_events.push({m_qwStartUs + qwAfterUs, m_nOrder++, std::move(fn)});
        m_clock.m_qwDueUs = m_events.top().qwAtUs;
    }
    void After(ULONGLONG qwUs, std::function<void()> fn) {
        At(m_clock.NowUs() - m_qwStartUs + qwUs, std::move(fn));
    }
    void RunDue() {
        while (!m_events.empty() && m_events.top().qwAtUs <= m_clock.NowUs()) {
            std::function<void()> fn = m_events.top().fn;
            m_events.pop();
            m_clock.m_qwDueUs = m_events.empty() ? ~0ull : m_events.top().qwAtUs;
            fn();
        }
    }

    void Judge() {
        ::PostMessageA(m_pDlg->m_hWnd, WM_SOAK_JUDGE, 0, 0);
        After(kSecond, [this] { Judge(); });
    }

    void Disturbed() {
        m_qwQuietSinceUs = m_clock.NowUs();
        ++m_nDisturbance;
    }

    // --- the faults, one every one to ten minutes
    void Fault() {
        const ULONGLONG qwNextUs = Uniform(60, 600) * kSecond;
        const int nKind = static_cast<int>(Uniform(0, 9));
        if (nKind < 5) {
            // A call that fails once: the next of its kind.
            ++m_report.nGlitches;
            // Mostly the calls of the running program; now and then one of
            // those only an open or a close makes, which waits for its turn.
            static const Fn kFns[] = {Fn::Write,       Fn::SetBitMode,  Fn::GetBitMode,
                                      Fn::Write,       Fn::SetBitMode,  Fn::GetBitMode,
                                      Fn::Open,        Fn::ResetDevice, Fn::Purge,
                                      Fn::SetBaudRate, Fn::Close};
            m_glitchFn = kFns[Uniform(0, std::size(kFns) - 1)];
            m_link.FailNext(m_glitchFn, Chance(0.5) ? FT_IO_ERROR : FT_OTHER_ERROR);
            m_bGlitchArmed = true;
            After(qwNextUs, [this] { Fault(); });
        } else if (nKind < 8) {
            // The cable out for a moment or up to an hour.
            ++m_report.nUnplugs;
            Disturbed();
            m_panel.Unplug();
            m_nOpensAtCut = m_nOpens;
            m_qwUnpluggedUs = m_clock.NowUs();
            if (Chance(0.8)) tavik::AfxBroadcastDeviceChange();
            const double dLog =
                std::uniform_real_distribution<double>(std::log(0.2), std::log(3600))(m_rng);
            const ULONGLONG qwAwayUs = static_cast<ULONGLONG>(std::exp(dLog) * kSecond);
            After(qwAwayUs, [this, qwNextUs] {
                Disturbed();
                m_panel.Replug();
                m_report.dHoursUnplugged += (m_clock.NowUs() - m_qwUnpluggedUs) / 3600e6;
                if (Chance(0.8)) tavik::AfxBroadcastDeviceChange();
                After(qwNextUs, [this] { Fault(); });
            });
        } else {
            // The PC asleep for a minute to a night; the panel loses its power.
            ++m_report.nSleeps;
            Disturbed();
            m_clock.Suspend(static_cast<DWORD>(Uniform(60, 8 * 3600) * 1000));
            m_panel.Unplug();
            m_panel.Replug();
            m_nOpensAtCut = m_nOpens;
            if (Chance(0.5)) tavik::AfxBroadcastDeviceChange();
            After(qwNextUs, [this] { Fault(); });
        }
    }

    void OnCall(Fn fn) {
        if (fn == Fn::Open) {
            ++m_nOpens;
            if (!m_panel.IsPlugged()) ++m_report.nOpensUnplugged;
        }
        // The armed failure strikes at the next call of its kind.
        if (m_bGlitchArmed && fn == m_glitchFn) {
            m_bGlitchArmed = false;
            Disturbed();
        }
    }

    // --- the user's keys: a press, a long hold, or a quick double press
    void PressKeys() {
        const int nKey = static_cast<int>(Uniform(0, 1));
        const int nKind = static_cast<int>(Uniform(0, 19));
        if (nKind < 12) {
            Down(nKey);
            After(Uniform(150, 400) * kMs, [this, nKey] { UpThenNext(nKey); });
        } else if (nKind < 17) {
            Down(nKey);
            After(Uniform(1000, 6000) * kMs, [this, nKey] { UpThenNext(nKey); });
        } else {
            Down(nKey);
            After(Uniform(150, 250) * kMs, [this, nKey] {
                Up(nKey);
                After(Uniform(150, 250) * kMs, [this, nKey] {
                    Down(nKey);
                    After(Uniform(150, 250) * kMs, [this, nKey] { UpThenNext(nKey); });
                });
            });
        }
    }
    void UpThenNext(int nKey) {
        Up(nKey);
        After(Uniform(500, 20000) * kMs, [this] { PressKeys(); });
    }
    void Down(int nKey) {
        m_panel.PressKey(nKey);
        ++m_report.nPresses;
        Kind kind = Kind::Other;
        if (!m_panel.IsPlugged()) {
            kind = Kind::Unplugged;
        } else if (m_pDlg->m_lcd.IsOpened() && m_nOpens > m_nOpensAtCut) {
            // Open, and opened since the handle last died: the program can
            // see the keys (a panel it still holds open from before an unplug
            // or a sleep is dead, and it does not know yet).
            kind = Kind::Plugged;
        }
        m_presses.push_back({m_clock.NowUs(), ~0ull, kind, m_nDisturbance, 0, m_qwQuietSinceUs});
    }
    void Up(int nKey) {
        m_panel.ReleaseKey(nKey);
        Press& press = m_presses.back();
        press.qwUpUs = m_clock.NowUs();
        // Anything between down and up: the program may have lost the panel meanwhile.
        if (press.kind == Kind::Plugged && press.nDisturbance != m_nDisturbance)
            press.kind = Kind::Other;
        // Presses long released cannot be stepped for any more.
        while (m_presses.size() > 1 && m_clock.NowUs() - m_presses.front().qwUpUs > 10 * kSecond) {
            Resolve(m_presses.front());
            m_presses.pop_front();
        }
    }
    void Resolve(const Press& press) {
        if (press.kind != Kind::Plugged) return;
        ++m_report.nPressesPlugged;
        if (press.nSteps == 0 && m_report.nPressesLost++ == 0) {
            m_report.firstLost = "pressed " + When(press.qwDownUs) + ", held " +
                                 std::to_string((press.qwUpUs - press.qwDownUs) / kMs) +
                                 " ms, the panel left alone since " + When(press.qwQuietSinceUs);
        }
    }

    // A step of the page, made during the message under way: the press it
    // answers was down at some moment of that message.
    void Step() {
        const ULONGLONG qwNow = m_clock.NowUs();
        for (Press& press : m_presses) {
            if (press.nSteps > 0 || press.qwDownUs > qwNow || press.qwUpUs < m_qwMessageUs)
                continue;
            ++press.nSteps;
            if (press.kind != Kind::Unplugged) return;
            Phantom("for a key pressed with the cable out at " + When(press.qwDownUs));
            return;
        }
        Phantom("with no key down");
    }
    void Phantom(const std::string& why) {
        if (m_report.nPhantomSteps++ == 0)
            m_report.firstPhantom = When(m_clock.NowUs()) + ", " + why;
    }

    std::mt19937_64 m_rng;
    CSoakClock m_clock;
    tavik::CScopedClock m_scopedClock{&m_clock};
    sim::CEmulatedPanel m_panel{m_clock};
    CFaultyLink m_link{m_panel};
    tavik::CScopedD2xxBackend m_backend{&m_link};
    tavik_test::CProcFixture m_proc;

    CSoakDlg* m_pDlg = nullptr;
    SoakReport m_report;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> m_events;
    uint64_t m_nOrder = 0;
    ULONGLONG m_qwStartUs = 0;
    ULONGLONG m_qwEndUs = 0;
    ULONGLONG m_qwMessageUs = 0;
    ULONGLONG m_qwQuietSinceUs = 0;
    ULONGLONG m_qwUnpluggedUs = 0;
    uint64_t m_nDisturbance = 0;
    uint64_t m_nOpens = 0;       // FT_Open calls so far
    uint64_t m_nOpensAtCut = 0;  // as many when the panel's handle last died
    bool m_bGlitchArmed = false;
    Fn m_glitchFn = Fn::Write;
    std::deque<Press> m_presses;
    int m_nPage = PAGE_TITLE;
};

CSoakDlg::CSoakDlg(CWorld& world)
    : CTavikDlg(NULL, QuietDesktop(), world.Machine()), m_world(world) {}

BOOL CSoakDlg::OnInitDialog() {
    BOOL b = CTavikDlg::OnInitDialog();
    m_world.Started();
    return b;
}

LRESULT CSoakDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    const ULONGLONG qwBefore = m_world.BeginMessage();
    const LRESULT result = CTavikDlg::WindowProc(message, wParam, lParam);
    m_world.EndMessage(qwBefore);
    return result;
}

LRESULT CSoakDlg::OnJudge(WPARAM, LPARAM) {
    m_world.JudgeNow();
    return 0;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const SoakReport& r) {
    os << "soak, seed " << r.nSeed << ", " << r.dDays << " days simulated\n"
       << "  faults: " << r.nGlitches << " failed calls, " << r.nUnplugs << " unplugs, "
       << r.nSleeps << " sleeps with power loss\n"
       << "  seconds judged " << r.nSecondsJudged << ", wrong " << r.nSecondsWrong << "\n"
       << "  presses " << r.nPresses << ", with the panel plugged in and open " << r.nPressesPlugged
       << ", of them lost " << r.nPressesLost << "; phantom steps " << r.nPhantomSteps << "\n"
       << "  unplugged " << std::fixed << std::setprecision(1) << r.dHoursUnplugged
       << " h, opens per hour unplugged " << r.OpensPerHourUnplugged() << "\n"
       << "  heap in use: " << r.nHeapStart << " bytes after the first minute, " << r.nHeapEnd
       << " at the end\n"
       << "  the panel's complaints: " << r.nViolations << "\n";
    if (!r.firstWrong.empty()) os << "  first wrong second: " << r.firstWrong << "\n";
    if (!r.firstPhantom.empty()) os << "  first phantom step: " << r.firstPhantom << "\n";
    if (!r.firstLost.empty()) os << "  first lost press: " << r.firstLost << "\n";
    if (!r.firstViolation.empty()) os << "  first complaint: " << r.firstViolation << "\n";
    return os;
}

SoakReport RunSoak(uint64_t nSeed, double dDays) { return CWorld(nSeed, dDays).Run(); }

}  // namespace soak
