#include "tests/soak/Soak.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <iomanip>
#include <iterator>
#include <map>
#include <queue>
#include <random>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "afx/DeviceWatch.h"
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

using tavik::DeviceNews;
using tavik_test::Fn;

constexpr UINT WM_SOAK_JUDGE = WM_APP + 60;
constexpr ULONGLONG kMs = 1000;
constexpr ULONGLONG kSecond = 1000 * kMs;
constexpr ULONGLONG kNever = ~0ull;
// A second is judged once the panel has been left alone this long.
constexpr ULONGLONG kGraceUs = 2 * kSecond;
// Its figures, once this long has passed since the panel opened or the
// machine's figures changed: two seconds' redraws have collected since.
constexpr ULONGLONG kSettledUs = 2500 * kMs;
// The disks' rate, this long after a key: a key's drawing measures the rate
// from the moment its message began, and the next redraw (or the one after,
// when that came too soon) from there.
constexpr ULONGLONG kKeysSettledUs = 2600 * kMs;
// A kernel file back: its rates are not known until two good collections.
constexpr ULONGLONG kUnknownAfterUs = 4 * kSecond;
// Notifications come this late at most.
constexpr ULONGLONG kLatestNewsMs = 500;

uint64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

// --- what the panel should show

constexpr int kTotalMB = 1024;
// The disks move in steps of 500 KB/s, a whole sector each millisecond, so
// that a rate over any whole number of milliseconds is exact.
constexpr int kDiskStepKB = 500;

struct Figures {
    int nCpu = 0;        // percent busy
    int nAvailMB = 512;  // of kTotalMB
    int nDiskKB = 0;     // a second
};

// A bar of nCells cells, nValue of nMax, as its user reads it.
std::string Bar(int nValue, int nMax, int nCells) {
    const int nUnits = nCells * 5 * std::min(nValue, nMax) / nMax;
    std::string s;
    for (int i = 0; i < nCells; ++i)
        s += "{" + std::to_string(std::min(5, std::max(0, nUnits - 5 * i))) + "}";
    return s;
}

std::string Text(const char* pszFormat, int nValue) {
    char sz[32];
    std::snprintf(sz, sizeof sz, pszFormat, nValue);
    return sz;
}

const std::string kBlank7(7, ' ');
const std::string kTitle[2] = {"= Quillomarve = ", "Press any key ! "};
std::string CpuRow(int nCpu) { return Text("CPU:%3d%% ", nCpu) + Bar(nCpu, 100, 7); }
const std::string kCpuUnknown = "CPU: --% " + kBlank7;
std::string MemRow(int nUsedMB) { return Text("MEM:%3dM ", nUsedMB) + Bar(nUsedMB, kTotalMB, 7); }
const std::string kMemUnknown = "MEM: --M " + kBlank7;
std::string DiskRow(int nKB) { return Text("DISK RW:%4dKB/s", nKB); }
std::string DiskBar(int nKB) { return Bar(nKB, 1000, 16); }
const std::string kDiskUnknown = "DISK RW:  --KB/s";
const std::string kDiskBarUnknown(16, ' ');

// --- the machine

// The kernel files as the soak rewrites them, many times a minute: each kept
// open and rewritten in place, as the kernel's are, so that a reader keeping
// it open reads the new text; opened again once it was taken away.
class CFileWriter {
public:
    explicit CFileWriter(const tavik_test::CProcFixture& proc) : m_proc(proc) {}
    ~CFileWriter() {
        for (auto& file : m_fds) close(file.second);
    }
    CFileWriter(const CFileWriter&) = delete;
    CFileWriter& operator=(const CFileWriter&) = delete;

    void Write(const std::string& relPath, const std::string& text) {
        auto it = m_fds.find(relPath);
        if (it == m_fds.end()) {
            const std::string path = (m_proc.m_root / relPath).string();
            const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd < 0) return;
            it = m_fds.emplace(relPath, fd).first;
        }
        if (ftruncate(it->second, 0) != 0 ||
            pwrite(it->second, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            m_bFailed = true;
        }
    }
    void Remove(const std::string& relPath) {
        auto it = m_fds.find(relPath);
        if (it != m_fds.end()) {
            close(it->second);
            m_fds.erase(it);
        }
        m_proc.Remove(relPath);
    }
    bool Failed() const { return m_bFailed; }

private:
    const tavik_test::CProcFixture& m_proc;
    std::map<std::string, int> m_fds;
    bool m_bFailed = false;
};

// The kernel files the program reads, as a kernel keeps them: the processors'
// ticks and the disks' sectors grow with the clock's milliseconds, at the
// figures of the moment. They are written when the program may read them; a
// file may be made to fail for a while.
class CMachineFiles {
public:
    enum File { kStat, kMeminfo, kDiskstats, kFiles };

    explicit CMachineFiles(tavik_test::CProcFixture& proc) : m_files(proc) {
        proc.AddWholeDisk("sda");
        WriteMemory();
        Write(0, true);
    }

    const Figures& Now() const { return m_figures; }

    // Brings the counts to qwNowUs, and writes them unless nothing moved.
    void Write(ULONGLONG qwNowUs, bool bForce = false) {
        const ULONGLONG qwMs = qwNowUs / kMs;
        if (qwMs == m_qwMs && !bForce) return;
        const ULONGLONG qwSpan = qwMs - m_qwMs;
        m_qwMs = qwMs;
        m_busy += static_cast<uint64_t>(m_figures.nCpu) * qwSpan;
        m_idle += static_cast<uint64_t>(100 - m_figures.nCpu) * qwSpan;
        m_sectors += static_cast<uint64_t>(m_figures.nDiskKB / kDiskStepKB) * qwSpan;
        if (!m_bFailing[kStat]) {
            tavik_test::CpuTicks ticks{};
            ticks.user = m_busy;
            ticks.idle = m_idle;
            m_files.Write("proc/stat", tavik_test::StatText(ticks));
        }
        if (!m_bFailing[kDiskstats]) {
            m_files.Write("proc/diskstats", tavik_test::DiskLine(8, 0, "sda", m_sectors / 2,
                                                                 m_sectors - m_sectors / 2));
        }
    }

    // From qwNowUs on, the machine does as figures say.
    void Set(const Figures& figures, ULONGLONG qwNowUs) {
        Write(qwNowUs);
        m_figures = figures;
        WriteMemory();
    }

    // The file cannot be read (gone, or garbled) until Restore.
    void Fail(File file, bool bGarbled) {
        m_bFailing[file] = true;
        static const char* const kPaths[] = {"proc/stat", "proc/meminfo", "proc/diskstats"};
        if (bGarbled)
            m_files.Write(kPaths[file], "garbled\n");
        else
            m_files.Remove(kPaths[file]);
    }
    void Restore(File file, ULONGLONG qwNowUs) {
        m_bFailing[file] = false;
        WriteMemory();
        Write(qwNowUs, true);
    }

private:
    void WriteMemory() {
        if (m_bFailing[kMeminfo]) return;
        m_files.Write("proc/meminfo", tavik_test::MeminfoText(uint64_t{kTotalMB} * 1024,
                                                              uint64_t(m_figures.nAvailMB) * 1024));
    }

    CFileWriter m_files;
    Figures m_figures;
    bool m_bFailing[kFiles] = {false, false, false};
    ULONGLONG m_qwMs = 0;
    uint64_t m_busy = 100000, m_idle = 800000, m_sectors = 2000;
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
        } else {
            if (m_qwDueUs > NowUs()) tavik_test::CFakeClock::SleepUs(m_qwDueUs - NowUs());
            m_onDue();
        }
        // The program's longer waits (an open's, a clear's) come before what
        // may read the kernel's counts.
        if (qwUs >= kMs && m_onLongSleep) m_onLongSleep();
    }
    std::function<void()> m_onDue;
    std::function<void()> m_onLongSleep;
    ULONGLONG m_qwDueUs = kNever;
};

// Between the program and the panel: makes the armed call fail once, and
// tells of every call as it begins and as it ends. It keeps nothing of the
// calls, so a month of them costs no memory.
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
    std::function<void(Fn fn, FT_STATUS status)> m_onDone;

    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override {
        return Done(Fn::Open, Refuses(Fn::Open) ? m_status : m_inner.Open(nDevice, pHandle));
    }
    FT_STATUS Close(FT_HANDLE h) override {
        return Done(Fn::Close, Refuses(Fn::Close) ? m_status : m_inner.Close(h));
    }
    FT_STATUS Write(FT_HANDLE h, LPVOID p, DWORD n, LPDWORD pnWritten) override {
        if (!Refuses(Fn::Write)) return Done(Fn::Write, m_inner.Write(h, p, n, pnWritten));
        if (pnWritten) *pnWritten = 0;
        return Done(Fn::Write, m_status);
    }
    FT_STATUS SetBaudRate(FT_HANDLE h, ULONG nBaud) override {
        return Done(Fn::SetBaudRate,
                    Refuses(Fn::SetBaudRate) ? m_status : m_inner.SetBaudRate(h, nBaud));
    }
    FT_STATUS ResetDevice(FT_HANDLE h) override {
        return Done(Fn::ResetDevice, Refuses(Fn::ResetDevice) ? m_status : m_inner.ResetDevice(h));
    }
    FT_STATUS Purge(FT_HANDLE h, ULONG nMask) override {
        return Done(Fn::Purge, Refuses(Fn::Purge) ? m_status : m_inner.Purge(h, nMask));
    }
    FT_STATUS SetBitMode(FT_HANDLE h, UCHAR nMask, UCHAR nMode) override {
        return Done(Fn::SetBitMode,
                    Refuses(Fn::SetBitMode) ? m_status : m_inner.SetBitMode(h, nMask, nMode));
    }
    FT_STATUS GetBitMode(FT_HANDLE h, PUCHAR pValue) override {
        return Done(Fn::GetBitMode,
                    Refuses(Fn::GetBitMode) ? m_status : m_inner.GetBitMode(h, pValue));
    }

private:
    bool Refuses(Fn fn) {
        m_onCall(fn);
        if (!m_bArmed || fn != m_fn) return false;
        m_bArmed = false;
        return true;
    }
    FT_STATUS Done(Fn fn, FT_STATUS status) {
        m_onDone(fn, status);
        return status;
    }

    tavik::ID2xxBackend& m_inner;
    bool m_bArmed = false;
    Fn m_fn = Fn::Write;
    FT_STATUS m_status = FT_OK;
};

class CWorld;

// Boxes answered at once and a tray no one looks at: the soak reads the panel.
CTavikDlg::CDesktop QuietDesktop() {
    return {[](LPCSTR, UINT) { return IDOK; }, [](DWORD, PNOTIFYICONDATAA) { return TRUE; }};
}

// The program's dialog, watched: each message it handles is told to the world.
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
        m_link.m_onCall = [this](Fn fn) { OnCall(fn); };
        m_link.m_onDone = [this](Fn fn, FT_STATUS status) { OnDone(fn, status); };
        m_clock.m_onDue = [this] { RunDue(); };
        // The loop's own waits between messages read nothing.
        m_clock.m_onLongSleep = [this] {
            if (m_nMessageDepth > 0) m_files.Write(m_clock.NowUs());
        };
    }

    SoakReport Run() {
        {
            CSoakDlg dlg(*this);
            m_pDlg = &dlg;
            dlg.DoModal();
            CheckSteps();
            m_pDlg = nullptr;
        }
        for (const Press& press : m_presses) Resolve(press);
        // The opens with the cable out are counted to the end, and so is the time.
        Account();
        m_report.nViolations = m_panel.ViolationCount();
        if (!m_panel.Violations().empty()) m_report.firstViolation = m_panel.Violations()[0];
        // What the program left the chip in: closed, and (when it has power
        // to tell) in its normal mode, not driving the panel's pins.
        m_report.bChipGivenBack =
            !m_panel.IsOpen() && (!m_panel.IsPlugged() || m_panel.BitMode() == 0);
        m_report.chipAtEnd = std::string(m_panel.IsOpen() ? "open" : "closed") + ", bit mode " +
                             std::to_string(m_panel.BitMode()) +
                             (m_panel.IsPlugged() ? "" : ", unplugged");
        return m_report;
    }

    // The start-up is over: the soak begins.
    void Started() {
        m_qwStartUs = m_clock.NowUs();
        m_qwQuietSinceUs = m_qwStartUs;
        At(kSecond, [this] { Judge(); });
        At(Uniform(60, 600) * kSecond, [this] { Fault(); });
        At(Uniform(30, 600) * kSecond, [this] { ChangeFigures(); });
        At(Uniform(1000, 20000) * kMs, [this] { PressKeys(); });
        At(m_qwEndUs, [] { tavik::AfxPostAppExit(); });
    }

    // Before a message: when it began, and the kernel's counts of the moment
    // for whatever it may read. After it: the steps it made.
    ULONGLONG BeginMessage(UINT message, WPARAM wParam) {
        const ULONGLONG qwBefore = m_qwMessageUs;
        m_qwMessageUs = m_clock.NowUs();
        ++m_nMessageDepth;
        // A key poll reads the counts only when it steps, for a key that moved.
        const bool bQuietPoll =
            message == WM_TIMER && wParam == TIMER_KEYS && m_nKeyEvents == m_nKeyEventsWritten;
        if (message != WM_SOAK_JUDGE && !bQuietPoll) {
            m_files.Write(m_qwMessageUs);
            m_nKeyEventsWritten = m_nKeyEvents;
        }
        return qwBefore;
    }
    void EndMessage(ULONGLONG qwBefore) {
        --m_nMessageDepth;
        CheckSteps();
        m_qwMessageUs = qwBefore;
    }

    // Each second: is the page the program chose on the panel, drawn right?
    void JudgeNow() {
        const ULONGLONG qwNow = m_clock.NowUs();
        if (m_panel.IsPlugged() && qwNow - m_qwQuietSinceUs >= kGraceUs) {
            ++m_report.nSecondsJudged;
            const std::string picture = m_panel.Picture();
            const std::string why = Misdrawn(picture, qwNow);
            if (!why.empty() && m_report.nSecondsWrong++ == 0) {
                m_report.firstWrong = When(qwNow) + ", page " +
                                      std::to_string(m_pDlg->m_pages.Page()) + ", " + why + ":\n" +
                                      picture;
            }
        }
        m_report.nHeapEnd = HeapInUse();
        if (m_report.nHeapStart == 0 && qwNow - m_qwStartUs >= 60 * kSecond)
            m_report.nHeapStart = m_report.nHeapEnd;
    }

private:
    // One press of a key, and what the program could make of it.
    struct Press {
        ULONGLONG qwDownUs;
        ULONGLONG qwUpUs;    // kNever while held
        int64_t nSession;    // the open whose reading came before it went down; -1: none
        bool bHeldThrough;   // down at an open's reading of the key lines
        bool bSeen;          // down at a key read of its open after the reading
        bool bBroken;        // its open was lost while it was down
        bool bDuringReopen;  // down between the reading and the open's first key poll
        bool bUpBefore;      // the last key read of its open before it saw its key up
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
            m_clock.m_qwDueUs = m_events.empty() ? kNever : m_events.top().qwAtUs;
            fn();
        }
    }

    void Judge() {
        ::PostMessageA(m_pDlg->m_hWnd, WM_SOAK_JUDGE, 0, 0);
        After(kSecond, [this] { Judge(); });
    }

    // What is wrong with the picture, or "" when nothing is. The page must be
    // the chosen one; its figures the machine's once the program has had two
    // seconds to measure them, or "not known" while a file could not be read.
    std::string Misdrawn(const std::string& picture, ULONGLONG qwNow) const {
        const size_t nBreak = picture.find('\n');
        const std::string rows[2] = {picture.substr(0, nBreak), picture.substr(nBreak + 1)};
        const Figures& f = m_files.Now();
        const bool bFigures =
            qwNow - m_qwOpenedUs >= kSettledUs && qwNow - m_qwFiguresChangedUs >= kSettledUs;
        const bool bDiskRate = bFigures && qwNow - m_qwKeyUs >= kKeysSettledUs;
        auto unknownNow = [&](CMachineFiles::File file) {
            return qwNow >= m_qwFailedUs[file] && qwNow <= m_qwUnknownUntilUs[file];
        };
        auto row = [&](int nRow, const char* pszLabel, bool bJudged, const std::string& right,
                       const std::string& unknown, bool bUnknown) -> std::string {
            const std::string& seen = rows[nRow];
            if (seen.rfind(pszLabel, 0) != 0)
                return "row " + std::to_string(nRow) + " not the page's";
            if (!bJudged || seen == right || (bUnknown && seen == unknown)) return "";
            return "row " + std::to_string(nRow) + " is not \"" + right + "\"" +
                   (bUnknown ? " (nor \"" + unknown + "\")" : "");
        };
        switch (m_pDlg->m_pages.Page()) {
            case PAGE_TITLE:
                if (rows[0] != kTitle[0] || rows[1] != kTitle[1]) return "not the title page";
                return "";
            case PAGE_CPU_MEM: {
                const std::string why = row(0, "CPU:", bFigures, CpuRow(f.nCpu), kCpuUnknown,
                                            unknownNow(CMachineFiles::kStat));
                if (!why.empty()) return why;
                return row(1, "MEM:", bFigures, MemRow(kTotalMB - f.nAvailMB), kMemUnknown,
                           unknownNow(CMachineFiles::kMeminfo));
            }
            case PAGE_DISK: {
                const bool bUnknown = unknownNow(CMachineFiles::kDiskstats);
                const std::string why =
                    row(0, "DISK RW:", bDiskRate, DiskRow(f.nDiskKB), kDiskUnknown, bUnknown);
                if (!why.empty()) return why;
                if (!bDiskRate || rows[1] == DiskBar(f.nDiskKB) ||
                    (bUnknown && rows[1] == kDiskBarUnknown))
                    return "";
                return "row 1 is not the disks' bar";
            }
            default:
                return "no such page";
        }
    }

    // The time since the last look, laid to the cable being out and, of that,
    // to another chip's news coming meanwhile.
    void Account() {
        const ULONGLONG qwNow = m_clock.NowUs();
        const double dHours = (qwNow - m_qwAccountedUs) / 3600e6;
        m_qwAccountedUs = qwNow;
        if (!m_bUnplugged) return;
        m_report.dHoursUnplugged += dHours;
        if (m_nStreams > 0) m_report.dHoursUnpluggedInNews += dHours;
    }

    void Disturbed() {
        m_qwQuietSinceUs = m_clock.NowUs();
        ++m_nDisturbance;
    }

    // --- the machine's figures, changed every half minute to ten minutes
    void ChangeFigures() {
        Figures f;
        f.nCpu = static_cast<int>(Uniform(0, 100));
        f.nAvailMB = static_cast<int>(Uniform(kTotalMB - 999, kTotalMB));
        f.nDiskKB = static_cast<int>(Uniform(0, 19)) * kDiskStepKB;
        m_files.Set(f, m_clock.NowUs());
        m_qwFiguresChangedUs = m_clock.NowUs();
        ++m_report.nFigureChanges;
        After(Uniform(30, 600) * kSecond, [this] { ChangeFigures(); });
    }

    // --- the faults, one every one to ten minutes
    void Fault() {
        const ULONGLONG qwNextUs = Uniform(60, 600) * kSecond;
        const int nKind = static_cast<int>(Uniform(0, 9));
        if (nKind < 4) {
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
        } else if (nKind < 7) {
            // The cable out for a moment or up to an hour.
            ++m_report.nUnplugs;
            const double dLog =
                std::uniform_real_distribution<double>(std::log(0.2), std::log(3600))(m_rng);
            CableOut(static_cast<ULONGLONG>(std::exp(dLog) * kSecond),
                     [this, qwNextUs] { After(qwNextUs, [this] { Fault(); }); });
        } else if (nKind < 8) {
            // The PC asleep for a minute to a night; the panel loses its power.
            ++m_report.nSleeps;
            Disturbed();
            EndSession();
            m_clock.Suspend(static_cast<DWORD>(Uniform(60, 8 * 3600) * 1000));
            const uint64_t nGone = m_nGeneration;
            m_panel.Unplug();
            m_panel.Replug();
            ++m_nGeneration;
            // The system enumerates it anew, and may tell of it once awake.
            if (Chance(0.5)) LateNews([this, nGone] { return WentNews(nGone); });
            if (Chance(0.5)) LateNews([] { return DeviceNews::ChipCame; });
            After(qwNextUs, [this] { Fault(); });
        } else if (nKind < 9) {
            // One of the counters' kernel files cannot be read for a while.
            ++m_report.nProcFaults;
            const auto file = static_cast<CMachineFiles::File>(Uniform(0, 2));
            m_files.Fail(file, Chance(0.5));
            m_qwFailedUs[file] = m_clock.NowUs();
            m_qwUnknownUntilUs[file] = kNever;
            After(Uniform(1, 30) * kSecond, [this, file] {
                m_files.Restore(file, m_clock.NowUs());
                m_qwUnknownUntilUs[file] = m_clock.NowUs() + kUnknownAfterUs;
            });
            After(qwNextUs, [this] { Fault(); });
        } else {
            // Another FTDI chip on a loose cable: its news comes and goes in
            // a stream, with a device of another kind now and then.
            ++m_report.nNewsStreams;
            const ULONGLONG qwLastsUs = Uniform(5, 120) * kSecond;
            Account();
            ++m_nStreams;
            After(qwLastsUs, [this] {
                Account();
                --m_nStreams;
            });
            Stream(m_clock.NowUs() + qwLastsUs, Uniform(20, 300) * kMs, true);
            After(qwNextUs, [this] { Fault(); });
        }
    }

    void Stream(ULONGLONG qwUntilUs, ULONGLONG qwEveryUs, bool bCame) {
        if (m_clock.NowUs() >= qwUntilUs) return;
        tavik::TellDeviceNews(bCame ? DeviceNews::ChipCame : DeviceNews::ChipWent);
        if (Chance(0.1)) tavik::AfxBroadcastDeviceChange();
        After(qwEveryUs,
              [this, qwUntilUs, qwEveryUs, bCame] { Stream(qwUntilUs, qwEveryUs, !bCame); });
    }

    // The cable out for qwAwayUs, the system telling of it and of its return
    // (or not), up to half a second late; then, once it is back. Plugged back,
    // now and then it is pulled again just after the program has the panel
    // back.
    void CableOut(ULONGLONG qwAwayUs, std::function<void()> then) {
        Disturbed();
        EndSession();
        const uint64_t nGone = m_nGeneration;
        m_panel.Unplug();
        Account();
        m_bUnplugged = true;
        if (Chance(0.8)) LateNews([this, nGone] { return WentNews(nGone); });
        After(qwAwayUs, [this, then] {
            Disturbed();
            m_panel.Replug();
            ++m_nGeneration;
            Account();
            m_bUnplugged = false;
            if (Chance(0.8)) LateNews([] { return DeviceNews::ChipCame; });
            m_bQuickUnplug = Chance(0.3);
            if (then) then();
        });
    }

    // The news, told 0 to 500 ms from now, as what it is by then.
    void LateNews(std::function<DeviceNews()> news) {
        After(Uniform(0, kLatestNewsMs) * kMs, [news] { tavik::TellDeviceNews(news()); });
    }
    // The chip of generation nGone went: the panel's own, while the program
    // still has it open.
    DeviceNews WentNews(uint64_t nGone) const {
        return m_bHeld && m_nOpenGeneration == nGone ? DeviceNews::PanelChipWent
                                                     : DeviceNews::ChipWent;
    }

    // --- the program's opens of the panel, as its calls tell them
    void OnCall(Fn fn) {
        // A step shows at the next call (the page's clear), before anything
        // else can come of it.
        CheckSteps();
        if (fn == Fn::Open) {
            if (!m_panel.IsPlugged()) {
                ++m_report.nOpensUnplugged;
                if (m_nStreams > 0) ++m_report.nOpensUnpluggedInNews;
            }
            EndSession();
        }
        if (fn == Fn::Close) EndSession();
        // The armed failure strikes at the next call of its kind.
        if (m_bGlitchArmed && fn == m_glitchFn) {
            m_bGlitchArmed = false;
            Disturbed();
        }
    }
    void OnDone(Fn fn, FT_STATUS status) {
        if (status != FT_OK) {
            // Whatever failed, the program gives the panel up.
            EndSession();
            m_bAwaitReading = false;
            if (fn == Fn::Close) m_bHeld = false;
            return;
        }
        switch (fn) {
            case Fn::Open:
                m_bHeld = true;
                m_nOpenGeneration = m_nGeneration;
                m_bAwaitReading = true;
                m_qwOpenedUs = m_clock.NowUs();
                break;
            case Fn::Close:
                m_bHeld = false;
                break;
            case Fn::GetBitMode:
                if (m_bAwaitReading) {
                    Reading();
                } else if (m_bSession) {
                    m_bAwaitFirstPoll = false;
                    for (Press& press : m_presses)
                        if (press.qwUpUs == kNever && press.nSession == m_nSession)
                            press.bSeen = true;
                }
                for (int nKey = 0; nKey < 2; ++nKey) m_bUpAtLastRead[nKey] = !m_bKeyDown[nKey];
                break;
            default:
                break;
        }
    }
    // The open reads the key lines as the link comes up: presses count from here.
    void Reading() {
        m_bAwaitReading = false;
        ++m_nSession;
        m_bSession = true;
        m_bAwaitFirstPoll = true;
        for (Press& press : m_presses)
            if (press.qwUpUs == kNever) press.bHeldThrough = true;
        if (m_bQuickUnplug) {
            m_bQuickUnplug = false;
            ++m_report.nQuickUnplugs;
            After(Uniform(100, 600) * kMs, [this] {
                if (m_panel.IsPlugged()) CableOut(Uniform(200, 2000) * kMs, nullptr);
            });
        }
    }
    // The panel's open is over: lost, closed or its cable pulled.
    void EndSession() {
        if (!m_bSession) return;
        m_bSession = false;
        for (bool& bUp : m_bUpAtLastRead) bUp = false;
        for (Press& press : m_presses)
            if (press.qwUpUs == kNever && press.nSession == m_nSession) press.bBroken = true;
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
        ++m_nKeyEvents;
        m_qwKeyUs = m_clock.NowUs();
        m_presses.push_back({m_clock.NowUs(), kNever, m_bSession ? m_nSession : -1, false, false,
                             false, m_bSession && m_bAwaitFirstPoll, m_bUpAtLastRead[nKey], 0,
                             m_qwQuietSinceUs});
        m_bKeyDown[nKey] = true;
    }
    void Up(int nKey) {
        m_panel.ReleaseKey(nKey);
        m_bKeyDown[nKey] = false;
        ++m_nKeyEvents;
        m_qwKeyUs = m_clock.NowUs();
        m_presses.back().qwUpUs = m_clock.NowUs();
        // Presses long released cannot be stepped for any more.
        while (m_presses.size() > 1 && m_clock.NowUs() - m_presses.front().qwUpUs > 10 * kSecond) {
            Resolve(m_presses.front());
            m_presses.pop_front();
        }
    }
    void Resolve(const Press& press) {
        if (press.bHeldThrough) {
            ++m_report.nPressesHeldThrough;
            return;
        }
        // Let go and pressed again between two key reads (while the panel
        // was set up, say), it is no change the program could see.
        if (press.nSession < 0 || !press.bSeen || press.bBroken || !press.bUpBefore) return;
        ++m_report.nPressesSeen;
        if (press.bDuringReopen) ++m_report.nPressesDuringReopen;
        if (press.nSteps == 0 && m_report.nPressesLost++ == 0) {
            m_report.firstLost = "pressed " + When(press.qwDownUs) + ", held " +
                                 std::to_string((press.qwUpUs - press.qwDownUs) / kMs) + " ms" +
                                 (press.bDuringReopen ? ", while the panel was set up" : "") +
                                 ", the panel left alone since " + When(press.qwQuietSinceUs);
        }
    }

    // The steps the program made since the last look, each laid at a press
    // its open could see: one that went down after its reading and was down
    // during the message under way.
    void CheckSteps() {
        if (!m_pDlg) return;
        const int nPage = m_pDlg->m_pages.Page();
        for (int nSteps = (nPage - m_nPage + PAGE_COUNT) % PAGE_COUNT; nSteps > 0; --nSteps) Step();
        m_nPage = nPage;
    }
    void Step() {
        const ULONGLONG qwNow = m_clock.NowUs();
        const Press* pHeldThrough = nullptr;
        for (Press& press : m_presses) {
            if (press.nSteps > 0 || press.qwDownUs > qwNow || press.qwUpUs < m_qwMessageUs)
                continue;
            if (press.bHeldThrough) {
                pHeldThrough = &press;
                continue;
            }
            if (press.nSession != m_nSession) continue;
            ++press.nSteps;
            return;
        }
        Phantom(pHeldThrough ? "for a key held through the open's reading, pressed " +
                                   When(pHeldThrough->qwDownUs)
                             : "with no key down that an open could see");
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
    CMachineFiles m_files{m_proc};

    CSoakDlg* m_pDlg = nullptr;
    SoakReport m_report;
    std::priority_queue<Event, std::vector<Event>, std::greater<Event>> m_events;
    uint64_t m_nOrder = 0;
    ULONGLONG m_qwStartUs = 0;
    ULONGLONG m_qwEndUs = 0;
    ULONGLONG m_qwMessageUs = 0;
    ULONGLONG m_qwQuietSinceUs = 0;
    ULONGLONG m_qwAccountedUs = 0;
    int m_nStreams = 0;  // another chip's streams of news under way
    bool m_bUnplugged = false;
    uint64_t m_nDisturbance = 0;
    bool m_bGlitchArmed = false;
    Fn m_glitchFn = Fn::Write;
    // The cable's plug-ins (each a new chip to the system), and which of
    // them the program has open.
    uint64_t m_nGeneration = 0;
    uint64_t m_nOpenGeneration = 0;
    bool m_bHeld = false;
    bool m_bQuickUnplug = false;  // pull the cable again once the panel is back
    // The program's opens: the current one, from its reading of the key lines.
    int64_t m_nSession = 0;
    bool m_bSession = false;
    bool m_bAwaitReading = false;
    bool m_bAwaitFirstPoll = false;
    ULONGLONG m_qwOpenedUs = 0;
    // What the judge allows for.
    ULONGLONG m_qwFiguresChangedUs = 0;
    ULONGLONG m_qwKeyUs = 0;
    ULONGLONG m_qwFailedUs[CMachineFiles::kFiles] = {kNever, kNever, kNever};
    ULONGLONG m_qwUnknownUntilUs[CMachineFiles::kFiles] = {0, 0, 0};
    uint64_t m_nKeyEvents = 0;
    uint64_t m_nKeyEventsWritten = 0;
    int m_nMessageDepth = 0;
    std::deque<Press> m_presses;
    bool m_bKeyDown[2] = {false, false};
    // Each key as the last key read of the open under way saw it.
    bool m_bUpAtLastRead[2] = {false, false};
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
    const ULONGLONG qwBefore = m_world.BeginMessage(message, wParam);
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
       << "  faults: " << r.nGlitches << " failed calls, " << r.nUnplugs << " unplugs (and "
       << r.nQuickUnplugs << " again just after the return), " << r.nSleeps
       << " sleeps with power loss, " << r.nProcFaults << " kernel files unreadable, "
       << r.nNewsStreams << " streams of another chip's news; the figures changed "
       << r.nFigureChanges << " times\n"
       << "  seconds judged " << r.nSecondsJudged << ", wrong " << r.nSecondsWrong << "\n"
       << "  presses " << r.nPresses << ", seen by an open " << r.nPressesSeen << " (made while it"
       << " set up " << r.nPressesDuringReopen << "), of them lost " << r.nPressesLost
       << "; held through an open's reading " << r.nPressesHeldThrough << "; phantom steps "
       << r.nPhantomSteps << "\n"
       << "  unplugged " << std::fixed << std::setprecision(1) << r.dHoursUnplugged
       << " h, opens per hour unplugged " << r.OpensPerHourUnplugged() << " (of them "
       << r.nOpensUnpluggedInNews << " in " << r.dHoursUnpluggedInNews
       << " h while another chip's news came)\n"
       << "  heap in use: " << r.nHeapStart << " bytes after the first minute, " << r.nHeapEnd
       << " at the end\n"
       << "  the panel's complaints: " << r.nViolations << "; the chip at the end: " << r.chipAtEnd
       << "\n";
    if (!r.firstWrong.empty()) os << "  first wrong second: " << r.firstWrong << "\n";
    if (!r.firstPhantom.empty()) os << "  first phantom step: " << r.firstPhantom << "\n";
    if (!r.firstLost.empty()) os << "  first lost press: " << r.firstLost << "\n";
    if (!r.firstViolation.empty()) os << "  first complaint: " << r.firstViolation << "\n";
    return os;
}

SoakReport RunSoak(uint64_t nSeed, double dDays) { return CWorld(nSeed, dDays).Run(); }

}  // namespace soak
