// The framework on Linux: a headless message loop under CDialog::DoModal, and
// the user-interface calls as a system without a desktop answers them.
//
// A window's HWND is its CWnd's address; only windows that are running (between
// the start and the end of their DoModal) receive messages.
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "afx/Journal.h"
#include "win32/Clock.h"

namespace {

// Windows gives a timer of less than this period this period.
constexpr DWORD kMinTimerPeriod = 10;
// How far an unbounded wait moves a test clock.
constexpr DWORD kTestClockIdleStep = 1000;
// Time asleep that counts as a sleep of the machine; the two clocks' readings
// never drift apart by so much otherwise.
constexpr ULONGLONG kShortestSleepUs = 500000;
// How often, at most, the loop looks at the time asleep (a clock that runs by itself).
constexpr DWORD kResumeLookMs = 250;
// What a byte on the wake-up pipe asks for.
constexpr char kWakeExit = 'x';
constexpr char kWakeHangUp = 'h';  // SIGHUP: the exit command, or the hang-up command

struct Timer {
    HWND hWnd;
    UINT_PTR nID;
    DWORD dwPeriod;
    DWORD dwDue;
    uint64_t nOrder;  // when it was set: breaks ties between timers due together
    TIMERPROC pfn;
};

struct PostedMessage {
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

struct Watch {
    int nWatch;
    int fd;
    std::function<void()> onReadable;
    bool bInEpoll;  // else polled beside the set, as the set refused it
};

struct LoopState {
    // The running windows: a few at most, so a list is quicker to search than a tree.
    std::vector<HWND> windows;
    std::vector<Timer> timers;
    Timer* pNextTimer = nullptr;  // in timers, once known; nullptr again whenever they change
    std::deque<PostedMessage> posted;
    std::vector<Watch> watches;
    std::vector<CDialog*> modal;  // running modal loops, outermost first
    uint64_t nNextTimerOrder = 0;
    int nNextWatch = 1;
    std::map<std::string, UINT> registered;
    UINT nNextRegistered = 0xC000;
    // Only SetForegroundWindow makes a window the foreground one: shown, it stays
    // behind the user's work, as a background program's window does on Windows.
    HWND hForeground = NULL;
    // The machine's time asleep when the loop last looked, and when that was.
    bool bSuspendedSeen = false;
    ULONGLONG qwSuspendedUs = 0;
    DWORD dwSuspendedLookMs = 0;
    // What the loop waits on: an epoll set that holds the wake-up pipe and the
    // watches, so that a wait costs the same however many there are. A
    // descriptor the set refuses (a plain file, /dev/null: always readable to
    // poll) is polled beside it instead, in a list made again only when the
    // watches change.
    int epollFd = -1;
    int nWakeInSet = -1;  // the wake-up pipe's descriptor, once in the set
    std::vector<pollfd> besideFds;
    std::vector<int> besideWatchIds;
    bool bBesideStale = true;
    // What runs once the loop has nothing to do.
    std::vector<std::pair<int, std::function<void()>>> idle;
    int nNextIdle = 1;
};

LoopState& Loop() {
    static LoopState state;
    return state;
}

// The wake-up pipe: signal handlers and AfxPostAppExit write to it, the loop
// polls its read end. Plain ints, so a signal handler may use them.
int g_wakeRead = -1;
volatile int g_wakeWrite = -1;

void EnsureWakePipe() {
    if (g_wakeRead >= 0) return;
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("tavik: pipe");
        return;
    }
    for (int fd : fds) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    g_wakeRead = fds[0];
    g_wakeWrite = fds[1];
}

void WriteWake(char c) {
    int fd = g_wakeWrite;
    if (fd < 0) return;
    // A full pipe already holds enough exit requests.
    ssize_t n = write(fd, &c, 1);
    (void)n;
}

extern "C" void OnExitSignal(int nSignal) {
    int saved = errno;
    WriteWake(nSignal == SIGHUP ? kWakeHangUp : kWakeExit);
    errno = saved;
}

// The command SIGHUP sends instead of the exit command (0: none), and which
// of the standard streams were terminals when it was set.
UINT g_nHangUpCommand = 0;
bool g_bWasTerminal[3] = {false, false, false};

// A terminal that has gone (its window closed, the line dropped) polls as
// hung up; SIGHUP then means what it always meant, the end.
bool TerminalHungUp() {
    for (int fd = 0; fd < 3; ++fd) {
        if (!g_bWasTerminal[fd]) continue;
        pollfd p = {fd, 0, 0};
        if (poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return true;
    }
    return false;
}

// The signals that end the program: Ctrl-C, a polite kill, the terminal or the
// session going away (SIGHUP, unless it has a command of its own) and
// Ctrl-\ (SIGQUIT). While the outermost holder
// lives, each becomes the exit command, so that the panel is let go the clean
// way instead of the process dying with it in bit-bang mode.
//
// They are blocked meanwhile and let in only inside the loop's wait, so that
// one never lands in the middle of a USB write, and so that none lands once
// the loop is over: the program's holder leaves them blocked, as the process
// is then on its way out, and one that came would end it by the signal with
// the chip half given back. Pending, it is dropped when the process ends.
// Threads started meanwhile (libusb's) inherit the block.
const int kExitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr size_t kExitSignalCount = sizeof kExitSignals / sizeof kExitSignals[0];

// The thread's signal mask inside the loop's wait: the exit signals let in.
sigset_t g_waitMask;
bool g_bWaitMask = false;

sigset_t ExitSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int nSignal : kExitSignals) sigaddset(&set, nSignal);
    return set;
}

class CExitSignals {
public:
    enum class After {
        Restore,      // the signals as they were before (a dialog run on its own)
        StayBlocked,  // the program's run: nothing ends it by a signal from here on
    };
    explicit CExitSignals(After after) {
        if (s_nDepth++ > 0) return;
        s_after = after;
        // Exit requests left over from an earlier run are not this run's:
        // neither the bytes in the pipe nor the signals still pending.
        char buffer[64];
        while (g_wakeRead >= 0 && read(g_wakeRead, buffer, sizeof buffer) > 0) {
        }
        const sigset_t exitSet = ExitSignalSet();
        pthread_sigmask(SIG_BLOCK, &exitSet, &s_previousMask);
        const timespec kNoWait = {0, 0};
        while (sigtimedwait(&exitSet, nullptr, &kNoWait) > 0) {
        }
        g_waitMask = s_previousMask;
        for (int nSignal : kExitSignals) sigdelset(&g_waitMask, nSignal);
        g_bWaitMask = true;
        struct sigaction sa {};
        sa.sa_handler = OnExitSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (size_t i = 0; i < kExitSignalCount; ++i) {
            sigaction(kExitSignals[i], &sa, &s_previous[i]);
        }
    }
    ~CExitSignals() {
        if (--s_nDepth > 0) return;
        g_bWaitMask = false;
        for (size_t i = 0; i < kExitSignalCount; ++i) {
            sigaction(kExitSignals[i], &s_previous[i], nullptr);
        }
        if (s_after == After::Restore) pthread_sigmask(SIG_SETMASK, &s_previousMask, nullptr);
    }
    CExitSignals(const CExitSignals&) = delete;
    CExitSignals& operator=(const CExitSignals&) = delete;

private:
    static int s_nDepth;
    static After s_after;
    static sigset_t s_previousMask;
    static struct sigaction s_previous[kExitSignalCount];
};
int CExitSignals::s_nDepth = 0;
CExitSignals::After CExitSignals::s_after = CExitSignals::After::Restore;
sigset_t CExitSignals::s_previousMask;
struct sigaction CExitSignals::s_previous[kExitSignalCount] {};

// A wait that does not block lets no signal in (epoll_pwait looks for them
// only when it would sleep). In real time the next wait that sleeps takes
// them; on a test clock no wait sleeps, so those pending are let in here,
// before the wait, so that their wake-up byte is seen by it.
void TakePendingExitSignals() {
    sigset_t pending;
    if (!g_bWaitMask || sigpending(&pending) != 0) return;
    for (int nSignal : kExitSignals) {
        if (!sigismember(&pending, nSignal)) continue;
        sigset_t blocked;
        pthread_sigmask(SIG_SETMASK, &g_waitMask, &blocked);
        pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
        return;
    }
}

BOOL IsRunning(const LoopState& s, HWND hWnd) {
    if (hWnd == NULL) return FALSE;
    for (HWND h : s.windows)
        if (h == hWnd) return TRUE;
    return FALSE;
}

BOOL IsRunning(HWND hWnd) { return IsRunning(Loop(), hWnd); }

CWnd* FromHandle(HWND hWnd) { return IsRunning(hWnd) ? reinterpret_cast<CWnd*>(hWnd) : nullptr; }

// The window that stands for the program, where the exit command and the
// system's news go: the main window, or else the outermost dialog.
HWND ProgramWindow() {
    CWnd* pMain = AfxGetMainWnd();
    HWND hMain = pMain ? reinterpret_cast<HWND>(pMain) : NULL;
    if (IsRunning(hMain)) return hMain;
    LoopState& s = Loop();
    return s.modal.empty() ? NULL : s.modal.front()->m_hWnd;
}

void DrainWakePipe() {
    char buffer[64];
    ssize_t n;
    bool bExit = false, bHangUp = false;
    while ((n = read(g_wakeRead, buffer, sizeof buffer)) > 0) {
        bExit = bExit || std::find(buffer, buffer + n, kWakeExit) != buffer + n;
        bHangUp = bHangUp || std::find(buffer, buffer + n, kWakeHangUp) != buffer + n;
    }
    // Any number of hang-ups at once ask for one command.
    if (bHangUp && (g_nHangUpCommand == 0 || TerminalHungUp())) bExit = true;
    if (bHangUp && !bExit)
        PostMessageA(ProgramWindow(), WM_COMMAND, MAKEWPARAM(g_nHangUpCommand, CN_COMMAND), 0);
    if (bExit) PostMessageA(ProgramWindow(), WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, CN_COMMAND), 0);
}

// The wake-up pipe's id; watches count from 1. The epoll set's own entry in
// the list beside it has kSetId.
constexpr int kWakeId = 0;
constexpr int kSetId = -1;

bool SetUpEpollSet(LoopState& s) {
    if (s.epollFd < 0) s.epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (s.epollFd < 0) return false;
    if (g_wakeRead >= 0 && s.nWakeInSet != g_wakeRead) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = kWakeId;
        if (epoll_ctl(s.epollFd, EPOLL_CTL_ADD, g_wakeRead, &ev) == 0) s.nWakeInSet = g_wakeRead;
    }
    return true;
}

// Once set up, as it stays, the set needs nothing more.
inline bool EnsureEpollSet(LoopState& s) {
    return (s.epollFd >= 0 && s.nWakeInSet == g_wakeRead) || SetUpEpollSet(s);
}

// Puts a new watch's descriptor in the epoll set; false if the set will not
// take it (a plain file, the same descriptor watched twice, no set at all).
bool AddToEpollSet(const Watch& w) {
    LoopState& s = Loop();
    if (!EnsureEpollSet(s)) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<uint64_t>(w.nWatch);
    return epoll_ctl(s.epollFd, EPOLL_CTL_ADD, w.fd, &ev) == 0;
}

// Serves one watch that has input, unless an earlier callback ended it.
void ServeWatch(int nWatch) {
    LoopState& s = Loop();
    auto it = std::find_if(s.watches.begin(), s.watches.end(),
                           [&](const Watch& w) { return w.nWatch == nWatch; });
    if (it == s.watches.end()) return;
    std::function<void()> onReadable = it->onReadable;
    onReadable();
}

// Waits up to nTimeout ms (-1: no limit) for the wake-up pipe or a watched
// descriptor, then serves what is readable, in the order the watches were
// made. On a test clock (pTestClock) nothing blocks: the clock is moved to
// the end of the wait instead. False when the wait ran nothing of the
// program's: it ended with nothing to read, on a clock that runs by itself.
bool WaitForInput(LoopState& s, int nTimeout, tavik::IClock* pTestClock) {
    const bool bSet = EnsureEpollSet(s);
    if (s.bBesideStale || !bSet) {
        s.besideFds.clear();
        s.besideWatchIds.clear();
        if (bSet) {
            s.besideFds.push_back({s.epollFd, POLLIN, 0});
            s.besideWatchIds.push_back(kSetId);
        } else if (g_wakeRead >= 0) {
            s.besideFds.push_back({g_wakeRead, POLLIN, 0});
            s.besideWatchIds.push_back(kWakeId);
        }
        for (const Watch& w : s.watches) {
            if (w.bInEpoll) continue;
            s.besideFds.push_back({w.fd, POLLIN, 0});
            s.besideWatchIds.push_back(w.nWatch);
        }
        s.bBesideStale = false;
    }
    const bool bTestClock = pTestClock != nullptr;
    const int nWait = bTestClock ? 0 : nTimeout;
    // With nothing beside the set, the set alone is waited on; otherwise poll
    // waits on the set (readable when one of its descriptors is) and the rest.
    const bool bBeside = s.besideFds.size() > (bSet ? 1u : 0u);
    epoll_event events[8];
    int nEvents = 0;
    int nReady;
    if (bTestClock) TakePendingExitSignals();
    const sigset_t* pWaitMask = g_bWaitMask ? &g_waitMask : nullptr;
    if (bSet && !bBeside) {
        do {
            nReady = nEvents = epoll_pwait(s.epollFd, events, static_cast<int>(std::size(events)),
                                           nWait, pWaitMask);
        } while (nReady < 0 && errno == EINTR);
    } else {
        const timespec timeout = {nWait / 1000, (nWait % 1000) * 1000000L};
        do {
            nReady = ppoll(s.besideFds.data(), s.besideFds.size(), nWait < 0 ? nullptr : &timeout,
                           pWaitMask);
        } while (nReady < 0 && errno == EINTR);
    }
    if (nReady == 0 && bTestClock && nTimeout != 0) {
        const DWORD dwStep = nTimeout > 0 ? static_cast<DWORD>(nTimeout) : kTestClockIdleStep;
        // A test's script may run meanwhile.
        pTestClock->SleepUs(static_cast<ULONGLONG>(dwStep) * 1000u);
        return true;
    }
    if (nReady <= 0) return bTestClock;

    // What is ready is gathered before any callback runs: one that changes the
    // watches only marks the list beside the set stale for the next wait.
    std::vector<int> ready;
    for (size_t i = 0; bBeside && i < s.besideFds.size(); ++i) {
        if ((s.besideFds[i].revents & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) == 0) continue;
        if (s.besideWatchIds[i] == kSetId) {
            nEvents = epoll_wait(s.epollFd, events, static_cast<int>(std::size(events)), 0);
        } else {
            ready.push_back(s.besideWatchIds[i]);
        }
    }
    for (int i = 0; i < nEvents; ++i) ready.push_back(static_cast<int>(events[i].data.u64));
    // The wake-up pipe first, then the watches in the order they were made,
    // whichever way their news came.
    std::sort(ready.begin(), ready.end());
    for (int nWatch : ready) {
        if (nWatch == kWakeId) {
            DrainWakePipe();
        } else {
            ServeWatch(nWatch);
        }
    }
    return true;
}

void Dispatch(const LoopState& s, HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (IsRunning(s, hWnd)) reinterpret_cast<CWnd*>(hWnd)->WindowProc(message, wParam, lParam);
}

// The timer due earliest (of those due together, the one set first), or
// nullptr without timers. Kept until the timers change: as time passes they
// all come nearer alike, so the earliest stays the earliest (short of one
// overdue by some 24 days, half the millisecond clock's range, which a
// running loop never leaves).
Timer* NextTimer(LoopState& s, DWORD now) {
    if (s.pNextTimer != nullptr || s.timers.empty()) return s.pNextTimer;
    Timer* pNext = &s.timers.front();
    int32_t nNearest = static_cast<int32_t>(pNext->dwDue - now);
    for (Timer& t : s.timers) {
        const int32_t n = static_cast<int32_t>(t.dwDue - now);
        if (n < nNearest || (n == nNearest && t.nOrder < pNext->nOrder)) {
            pNext = &t;
            nNearest = n;
        }
    }
    s.pNextTimer = pNext;
    return pNext;
}

// Fires the timer that is due earliest at now, if one is due; TRUE when one fired.
BOOL FireDueTimer(LoopState& s, DWORD now) {
    Timer* pDue = NextTimer(s, now);
    if (pDue == nullptr || static_cast<int32_t>(now - pDue->dwDue) < 0) return FALSE;

    // The next tick keeps the timer's rhythm; the periods it missed are dropped.
    DWORD late = now - pDue->dwDue;
    pDue->dwDue += pDue->dwPeriod * (late / pDue->dwPeriod + 1);
    s.pNextTimer = nullptr;
    Timer t = *pDue;  // the handler may kill or reset it
    if (t.pfn != nullptr) {
        if (IsRunning(s, t.hWnd)) t.pfn(t.hWnd, WM_TIMER, t.nID, now);
    } else {
        Dispatch(s, t.hWnd, WM_TIMER, t.nID, 0);
    }
    return TRUE;
}

// Milliseconds from now until the next timer is due (0 if one is due), or -1
// without timers.
int TimeToNextTimer(LoopState& s, DWORD now) {
    const Timer* pNext = NextTimer(s, now);
    if (pNext == nullptr) return -1;
    const int32_t nNearest = static_cast<int32_t>(pNext->dwDue - now);
    return nNearest < 0 ? 0 : nNearest;
}

// The machine sleeps with the loop in the middle of a wait: the monotonic clock
// stops, the wait just goes on after the resume. What tells is the time the
// machine spent asleep; when it has grown, the program hears of the resume as
// a Windows program does. Reading it takes two clock readings, so on a clock
// that runs by itself the loop looks at most every kResumeLookMs of its own
// time (now): a resume is heard of up to that much later than the wake-up
// that ended the sleep. A test clock is looked at on every pass.
void NoticeResume(LoopState& s, DWORD now, bool bTestClock) {
    if (!bTestClock && s.bSuspendedSeen && now - s.dwSuspendedLookMs < kResumeLookMs) return;
    const ULONGLONG qwSuspended = tavik::SuspendedMicroseconds();
    // The readings jitter by a few microseconds either way.
    if (s.bSuspendedSeen && qwSuspended >= s.qwSuspendedUs + kShortestSleepUs) {
        PostMessageA(ProgramWindow(), WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
    }
    s.bSuspendedSeen = true;
    s.qwSuspendedUs = qwSuspended;
    s.dwSuspendedLookMs = now;
}

// Runs what waits for the loop to be idle, when it is at now; true when it ran any.
bool RunIdleTasks(LoopState& s, DWORD now) {
    if (s.idle.empty() || !s.posted.empty() || TimeToNextTimer(s, now) == 0) return false;
    // A task may ask for another; that one waits for the next idle moment.
    std::vector<std::pair<int, std::function<void()>>> tasks;
    tasks.swap(s.idle);
    for (auto& task : tasks) task.second();
    // The list's storage goes back for the next tasks, unless they have one already.
    tasks.clear();
    if (s.idle.empty()) s.idle.swap(tasks);
    return true;
}

// Runs until ended() holds. Each pass reads the clock twice: before the wait,
// for the idle work and the wait's length (again after idle work, which takes
// time), and after it, for the resume and the timers.
template <typename Ended>
void RunModalLoop(LoopState& s, const Ended& ended) {
    while (!ended()) {
        tavik::IClock* pClock = tavik::GetClock();
        tavik::IClock* pTestClock = pClock != nullptr && !pClock->RunsByItself() ? pClock : nullptr;
        DWORD now = timeGetTime();
        if (RunIdleTasks(s, now)) {
            if (ended()) break;
            now = timeGetTime();
        }
        const bool bRan =
            WaitForInput(s, s.posted.empty() ? TimeToNextTimer(s, now) : 0, pTestClock);
        now = timeGetTime();
        NoticeResume(s, now, pTestClock != nullptr);
        // Only what ran in the wait can have ended the dialog; the resume is posted.
        if (bRan && ended()) break;
        if (!s.posted.empty()) {
            PostedMessage msg = s.posted.front();
            s.posted.pop_front();
            Dispatch(s, msg.hWnd, msg.message, msg.wParam, msg.lParam);
            continue;
        }
        FireDueTimer(s, now);
    }
}

void RegisterWindow(CWnd* pWnd) {
    pWnd->m_hWnd = reinterpret_cast<HWND>(pWnd);
    LoopState& s = Loop();
    if (!IsRunning(s, pWnd->m_hWnd)) s.windows.push_back(pWnd->m_hWnd);
}

// The window is gone: so are its timers and the messages posted to it.
void UnregisterWindow(CWnd* pWnd) {
    HWND hWnd = pWnd->m_hWnd;
    if (hWnd == NULL) return;
    LoopState& s = Loop();
    s.windows.erase(std::remove(s.windows.begin(), s.windows.end(), hWnd), s.windows.end());
    if (s.hForeground == hWnd) s.hForeground = NULL;
    s.timers.erase(std::remove_if(s.timers.begin(), s.timers.end(),
                                  [&](const Timer& t) { return t.hWnd == hWnd; }),
                   s.timers.end());
    s.pNextTimer = nullptr;
    s.posted.erase(std::remove_if(s.posted.begin(), s.posted.end(),
                                  [&](const PostedMessage& m) { return m.hWnd == hWnd; }),
                   s.posted.end());
    pWnd->m_hWnd = NULL;
}

}  // namespace

// ---------------------------------------------------------------- the loop's API

namespace tavik {

int AfxRunApp(int /*argc*/, char** /*argv*/) {
    // The program reads nothing from its command line; the mains answer
    // --help and --version themselves before coming here.
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr) {
        tavik::WriteStderrLine(tavik::Severity::Error, "tavik", "no application object");
        return 1;
    }
    EnsureWakePipe();
    CExitSignals signals(CExitSignals::After::StayBlocked);
    pApp->InitInstance();
    return pApp->ExitInstance();
}

int AfxWatchInput(int fd, std::function<void()> onReadable) {
    LoopState& s = Loop();
    int nWatch = s.nNextWatch++;
    Watch w{nWatch, fd, std::move(onReadable), false};
    w.bInEpoll = AddToEpollSet(w);
    if (!w.bInEpoll) s.bBesideStale = true;
    s.watches.push_back(std::move(w));
    return nWatch;
}

void AfxUnwatchInput(int nWatch) {
    LoopState& s = Loop();
    auto it = std::find_if(s.watches.begin(), s.watches.end(),
                           [&](const Watch& w) { return w.nWatch == nWatch; });
    if (it == s.watches.end()) return;
    const int fd = it->fd;
    const bool bInEpoll = it->bInEpoll;
    s.watches.erase(it);
    if (bInEpoll) {
        // Gone from the set already if its descriptor was closed first; and a
        // descriptor closed, opened again and watched anew stays in it.
        const bool bReused = std::any_of(s.watches.begin(), s.watches.end(),
                                         [&](const Watch& w) { return w.bInEpoll && w.fd == fd; });
        if (!bReused) epoll_ctl(s.epollFd, EPOLL_CTL_DEL, fd, nullptr);
    } else {
        s.bBesideStale = true;
    }
}

void AfxSetHangUpCommand(UINT nID) {
    g_nHangUpCommand = nID;
    for (int fd = 0; fd < 3; ++fd) g_bWasTerminal[fd] = isatty(fd) == 1;
}

void AfxPostAppExit() {
    if (g_wakeWrite < 0) EnsureWakePipe();
    WriteWake(kWakeExit);
}

int AfxCallWhenIdle(std::function<void()> fn) {
    LoopState& s = Loop();
    const int nIdle = s.nNextIdle++;
    s.idle.emplace_back(nIdle, std::move(fn));
    return nIdle;
}

void AfxCancelIdle(int nIdle) {
    LoopState& s = Loop();
    s.idle.erase(std::remove_if(s.idle.begin(), s.idle.end(),
                                [&](const auto& task) { return task.first == nIdle; }),
                 s.idle.end());
}

void AfxBroadcastDeviceChange(WPARAM nEvent, LPARAM lData) {
    PostMessageA(ProgramWindow(), WM_DEVICECHANGE, nEvent, lData);
}

}  // namespace tavik

// ---------------------------------------------------------------- Win32 calls

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    if (!IsRunning(hWnd)) return FALSE;
    Loop().posted.push_back({hWnd, Msg, wParam, lParam});
    return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    CWnd* pWnd = FromHandle(hWnd);
    return pWnd ? pWnd->WindowProc(Msg, wParam, lParam) : 0;
}

UINT RegisterWindowMessageA(LPCSTR lpString) {
    if (lpString == nullptr || *lpString == '\0') return 0;
    LoopState& s = Loop();
    auto it = s.registered.find(lpString);
    if (it != s.registered.end()) return it->second;
    if (s.nNextRegistered > 0xFFFF) return 0;
    UINT n = s.nNextRegistered++;
    s.registered.emplace(lpString, n);
    return n;
}

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (lpPoint == nullptr) return FALSE;
    lpPoint->x = 0;
    lpPoint->y = 0;
    return TRUE;
}

int GetSystemMetrics(int /*nIndex*/) { return 0; }

HWND GetForegroundWindow() { return Loop().hForeground; }

// No shell to show the icon: it is taken and forgotten.
BOOL Shell_NotifyIconA(DWORD /*dwMessage*/, PNOTIFYICONDATAA lpData) { return lpData != nullptr; }

// ---------------------------------------------------------------- CWnd

CWnd::CWnd() : m_hWnd(NULL), m_pCurrentMsg(nullptr), m_bVisible(FALSE) {}

CWnd::~CWnd() { UnregisterWindow(this); }

LRESULT CWnd::DefWindowProc(UINT /*message*/, WPARAM /*wParam*/, LPARAM /*lParam*/) { return 0; }

// Nothing is drawn, but showing and hiding go through WM_WINDOWPOSCHANGING as
// on Windows, so a handler can still keep the window hidden.
BOOL CWnd::ShowWindow(int nCmdShow) {
    BOOL bWasVisible = m_bVisible;
    if (m_hWnd == NULL) return FALSE;
    BOOL bShow = nCmdShow != SW_HIDE;
    if (bShow == m_bVisible) return bWasVisible;
    WINDOWPOS wp = {m_hWnd,
                    NULL,
                    0,
                    0,
                    0,
                    0,
                    SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER |
                        static_cast<UINT>(bShow ? SWP_SHOWWINDOW : SWP_HIDEWINDOW)};
    SendMessage(WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
    if (bShow && (wp.flags & SWP_SHOWWINDOW)) m_bVisible = TRUE;
    if (!bShow && (wp.flags & SWP_HIDEWINDOW)) m_bVisible = FALSE;
    // A hidden window is no longer the one in front.
    if (!m_bVisible && Loop().hForeground == m_hWnd) Loop().hForeground = NULL;
    return bWasVisible;
}

BOOL CWnd::IsWindowVisible() const { return m_bVisible; }
BOOL CWnd::IsIconic() const { return FALSE; }

void CWnd::GetClientRect(LPRECT lpRect) const {
    if (lpRect) *lpRect = RECT{0, 0, 0, 0};
}

BOOL CWnd::SetForegroundWindow() {
    if (m_hWnd == NULL) return FALSE;
    Loop().hForeground = m_hWnd;
    return TRUE;
}
BOOL CWnd::ModifyStyleEx(DWORD /*dwRemove*/, DWORD /*dwAdd*/, UINT /*nFlags*/) {
    return m_hWnd != NULL;
}
CMenu* CWnd::GetSystemMenu(BOOL /*bRevert*/) { return NULL; }

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    if (!IsRunning(m_hWnd)) return 0;
    KillTimer(nIDEvent);
    LoopState& s = Loop();
    DWORD dwPeriod = std::max<DWORD>(nElapse, kMinTimerPeriod);
    dwPeriod = std::min<DWORD>(dwPeriod, 0x7FFFFFFF);
    s.pNextTimer = nullptr;
    s.timers.push_back(
        {m_hWnd, nIDEvent, dwPeriod, timeGetTime() + dwPeriod, s.nNextTimerOrder++, lpfnTimer});
    return nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    LoopState& s = Loop();
    auto it = std::find_if(s.timers.begin(), s.timers.end(),
                           [&](const Timer& t) { return t.hWnd == m_hWnd && t.nID == nIDEvent; });
    if (m_hWnd == NULL || it == s.timers.end()) return FALSE;
    s.timers.erase(it);
    s.pNextTimer = nullptr;
    return TRUE;
}

// ---------------------------------------------------------------- CDialog

INT_PTR CDialog::DoModal() {
    EnsureWakePipe();
    CExitSignals signals(CExitSignals::After::Restore);
    LoopState& s = Loop();
    m_bEndModal = FALSE;
    m_nModalResult = -1;
    RegisterWindow(this);
    s.modal.push_back(this);

    {
        CurrentMessage msg = {WM_INITDIALOG, 0, 0};
        const CurrentMessage* pPrevious = m_pCurrentMsg;
        m_pCurrentMsg = &msg;
        OnInitDialog();
        m_pCurrentMsg = pPrevious;
    }
    // A modal dialog is shown once it is initialised, unless it has ended already.
    if (!m_bEndModal) ShowWindow(SW_SHOWNORMAL);
    // A dialog also ends when one it runs inside has ended, as a window goes
    // with its owner: the exit command that ends the main dialog closes the
    // About box over it too, instead of leaving the program in the inner loop.
    RunModalLoop(s, [this, &s] {
        if (m_bEndModal) return true;
        if (s.modal.front() == this) return false;  // the outermost, as the program's is
        for (CDialog* pOuter : s.modal) {
            if (pOuter == this) break;
            if (pOuter->m_bEndModal) return true;
        }
        return false;
    });
    if (!m_bEndModal) EndDialog(IDCANCEL);

    s.modal.erase(std::find(s.modal.begin(), s.modal.end(), this));
    ShowWindow(SW_HIDE);
    SendMessage(WM_DESTROY);
    UnregisterWindow(this);
    m_bVisible = FALSE;
    return m_nModalResult;
}

void CDialog::EndDialog(int nResult) {
    m_nModalResult = nResult;
    m_bEndModal = TRUE;
}

// ---------------------------------------------------------------- CMenu
// Without a desktop there are no menu resources and no menus to show.

CMenu::CMenu() : m_hMenu(NULL), m_bOwned(FALSE) {}
CMenu::~CMenu() = default;
BOOL CMenu::LoadMenu(UINT /*nIDResource*/) { return FALSE; }

BOOL CMenu::DestroyMenu() {
    BOOL bHad = m_hMenu != NULL;
    m_hMenu = NULL;
    m_bOwned = FALSE;
    m_pSubMenu.reset();
    return bHad;
}

CMenu* CMenu::GetSubMenu(int /*nPos*/) { return NULL; }
BOOL CMenu::AppendMenu(UINT, UINT_PTR, LPCSTR) { return FALSE; }
BOOL CMenu::AppendMenu(UINT, UINT_PTR, LPCWSTR) { return FALSE; }
BOOL CMenu::TrackPopupMenu(UINT, int, int, CWnd*, LPCRECT) { return FALSE; }

// ---------------------------------------------------------------- CDC

BOOL CDC::DrawIcon(int /*x*/, int /*y*/, HICON /*hIcon*/) { return FALSE; }
CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : NULL) {}
CPaintDC::~CPaintDC() = default;

// ---------------------------------------------------------------- CWinApp

HICON CWinApp::LoadIcon(UINT /*nIDResource*/) const { return NULL; }

HINSTANCE AfxGetInstanceHandle() { return NULL; }
// ---------------------------------------------------------------- CString

BOOL CString::LoadString(UINT /*nID*/) {
    Empty();
    return FALSE;
}

BOOL CStringW::LoadString(UINT /*nID*/) {
    m_str.clear();
    return FALSE;
}
