// The headless modal loop: timers, posted messages, the exit command and
// signals, input watches, and that it sleeps while idle.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "win32/Clock.h"

namespace {

constexpr UINT WM_TEST_PING = WM_APP + 7;

struct Event {
    DWORD dwTime;
    std::string what;
    bool operator==(const Event& o) const { return dwTime == o.dwTime && what == o.what; }
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.dwTime << ", " << e.what << "}";
}

// A dialog that records what reaches its handlers, and lets each test decide
// what its timers do.
class CLoopDlg : public CDialog {
public:
    CLoopDlg() : CDialog(0) {}

    std::function<void(CLoopDlg&)> onInit;
    std::function<void(CLoopDlg&, UINT)> onTimer;
    std::function<void(CLoopDlg&)> onPing;
    std::function<void(CLoopDlg&)> onResume;
    std::vector<Event> events;

    void Record(const std::string& what) { events.push_back({timeGetTime(), what}); }

    using CDialog::KillTimer;
    using CDialog::SetTimer;

protected:
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        Record("init");
        if (onInit) onInit(*this);
        return TRUE;
    }
    afx_msg void OnTimer(UINT nIDEvent) {
        Record("timer " + std::to_string(nIDEvent));
        if (onTimer) onTimer(*this, nIDEvent);
        CDialog::OnTimer(nIDEvent);
    }
    afx_msg void OnAppExit() {
        Record("exit");
        EndDialog(IDOK);
    }
    afx_msg void OnDestroy() {
        CDialog::OnDestroy();
        Record("destroy");
    }
    afx_msg LRESULT OnPing(WPARAM wParam, LPARAM lParam) {
        Record("ping " + std::to_string(wParam));
        if (onPing) onPing(*this);
        return static_cast<LRESULT>(wParam + static_cast<WPARAM>(lParam));
    }

    afx_msg LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM /*lParam*/) {
        if (wParam != PBT_APMRESUMEAUTOMATIC) return TRUE;
        Record("resume");
        if (onResume) onResume(*this);
        return TRUE;
    }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CLoopDlg, CDialog)
ON_WM_TIMER()
ON_COMMAND(ID_APP_EXIT, OnAppExit)
ON_WM_DESTROY()
ON_MESSAGE(WM_TEST_PING, OnPing)
ON_MESSAGE(WM_POWERBROADCAST, OnPowerBroadcast)
END_MESSAGE_MAP()

class AfxLoopTest : public ::testing::Test {
protected:
    // The timer events of a recording, without init, exit and destroy.
    static std::vector<Event> Timers(const std::vector<Event>& events) {
        std::vector<Event> timers;
        for (const Event& e : events)
            if (e.what.rfind("timer", 0) == 0) timers.push_back(e);
        return timers;
    }

    tavik_test::CFakeClock m_clock{5000};  // not 0: times are relative to the start
    tavik::CScopedClock m_scopedClock{&m_clock};
};

TEST_F(AfxLoopTest, TimersFireAtTheirPeriodsInOrder) {
    CLoopDlg dlg;
    // As the main dialog sets them: the key poll first, then the refresh.
    dlg.onInit = [](CLoopDlg& d) {
        d.SetTimer(2, 100, nullptr);
        d.SetTimer(1, 1000, nullptr);
    };
    dlg.onTimer = [](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 >= 3000) d.EndDialog(IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);

    std::vector<Event> expected;
    for (DWORD t = 100; t <= 3000; t += 100) {
        expected.push_back({5000 + t, "timer 2"});
        // Due together: in the order they were set.
        if (t % 1000 == 0) expected.push_back({5000 + t, "timer 1"});
    }
    // The 3000 ms refresh never comes: the key poll before it ended the dialog.
    expected.pop_back();
    EXPECT_EQ(Timers(dlg.events), expected);
}

TEST_F(AfxLoopTest, ALateTimerFiresOnceAndKeepsItsRhythm) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) {
        d.SetTimer(2, 100, nullptr);
        d.SetTimer(1, 1000, nullptr);
    };
    bool bStalled = false;
    dlg.onTimer = [&](CLoopDlg& d, UINT) {
        DWORD t = timeGetTime() - 5000;
        // A handler that blocks for 1250 ms, as a slow USB write would.
        if (t == 300 && !bStalled) {
            bStalled = true;
            m_clock.Advance(1250);
        }
        if (t >= 2100) d.EndDialog(IDOK);
    };
    dlg.DoModal();

    std::vector<Event> expected = {
        {5100, "timer 2"},
        {5200, "timer 2"},
        {5300, "timer 2"},
        // Twelve key polls and one refresh were missed: each comes once, the
        // one due earliest first.
        {6550, "timer 2"},
        {6550, "timer 1"},
        // Then the original rhythm again.
        {6600, "timer 2"},
        {6700, "timer 2"},
        {6800, "timer 2"},
        {6900, "timer 2"},
        {7000, "timer 2"},
        {7000, "timer 1"},
        {7100, "timer 2"},
    };
    EXPECT_EQ(Timers(dlg.events), expected);
}

TEST_F(AfxLoopTest, KilledAndResetTimers) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) {
        d.SetTimer(7, 100, nullptr);
        d.SetTimer(8, 250, nullptr);
    };
    dlg.onTimer = [](CLoopDlg& d, UINT nID) {
        DWORD t = timeGetTime() - 5000;
        if (nID == 7 && t == 200) {
            EXPECT_TRUE(d.KillTimer(7));
        }
        // Set again: counted from now, at the new period.
        if (nID == 8 && t == 250) d.SetTimer(8, 300, nullptr);
        if (t >= 850) d.EndDialog(IDOK);
    };
    dlg.DoModal();
    std::vector<Event> expected = {
        {5100, "timer 7"}, {5200, "timer 7"}, {5250, "timer 8"},
        {5550, "timer 8"}, {5850, "timer 8"},
    };
    EXPECT_EQ(Timers(dlg.events), expected);
    EXPECT_FALSE(dlg.KillTimer(8)) << "the window's timers end with it";
}

TEST_F(AfxLoopTest, PostedMessagesGoInOrderBeforeADueTimer) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    dlg.onTimer = [](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 == 100) {
            ::PostMessageA(d.m_hWnd, WM_TEST_PING, 1, 0);
            ::PostMessageA(d.m_hWnd, WM_TEST_PING, 2, 0);
            // Sent: handled at once, its result returned.
            EXPECT_EQ(d.SendMessage(WM_TEST_PING, 3, 4), 7);
            // The timer is due again before the posted messages are handled.
            d.Record("stall");
            Sleep(150);
        } else {
            d.EndDialog(IDOK);
        }
    };
    dlg.DoModal();
    std::vector<std::string> whats;
    for (const Event& e : dlg.events) whats.push_back(e.what);
    std::vector<std::string> expected = {"init",   "timer 1", "ping 3",  "stall",
                                         "ping 1", "ping 2",  "timer 1", "destroy"};
    EXPECT_EQ(whats, expected);
}

// Timers killed and set outside a timer's handler (by a posted message, a
// watched input, idle work) count from that moment: the loop does not go on
// with the timers it had looked at before.
struct TimerChangeCase {
    const char* name;
    // Arranges, from OnInitDialog, for change to run from the loop.
    std::function<void(CLoopDlg&, std::function<void()> change)> arrange;
};

void PrintTo(const TimerChangeCase& c, std::ostream* os) { *os << c.name; }

const TimerChangeCase kTimerChanges[] = {
    {"PostedMessage",
     [](CLoopDlg& d, std::function<void()> change) {
         d.onPing = [change](CLoopDlg&) { change(); };
         ::PostMessageA(d.m_hWnd, WM_TEST_PING, 1, 0);
     }},
    {"WatchedInput",
     [](CLoopDlg&, std::function<void()> change) {
         int fds[2];
         ASSERT_EQ(pipe(fds), 0);
         ASSERT_EQ(write(fds[1], "x", 1), 1);
         auto pWatch = std::make_shared<int>(0);
         *pWatch = tavik::AfxWatchInput(fds[0], [fds, pWatch, change] {
             tavik::AfxUnwatchInput(*pWatch);
             close(fds[0]);
             close(fds[1]);
             change();
         });
     }},
    {"IdleWork", [](CLoopDlg&, std::function<void()> change) { tavik::AfxCallWhenIdle(change); }},
};

class AfxLoopTimerChangeTest : public AfxLoopTest,
                               public ::testing::WithParamInterface<TimerChangeCase> {};

TEST_P(AfxLoopTimerChangeTest, CountsFromTheChange) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) {
        d.SetTimer(1, 100, nullptr);
        d.SetTimer(2, 300, nullptr);
        GetParam().arrange(d, [&d] {
            d.Record("change");
            EXPECT_TRUE(d.KillTimer(1));
            d.SetTimer(3, 50, nullptr);
        });
    };
    dlg.onTimer = [](CLoopDlg& d, UINT nID) {
        if (nID == 2 || timeGetTime() - 5000 >= 1000) d.EndDialog(IDOK);
    };
    dlg.DoModal();
    std::vector<Event> expected = {{5050, "timer 3"}, {5100, "timer 3"}, {5150, "timer 3"},
                                   {5200, "timer 3"}, {5250, "timer 3"}, {5300, "timer 2"}};
    EXPECT_EQ(Timers(dlg.events), expected);
    const auto change = std::find(dlg.events.begin(), dlg.events.end(), Event{5000, "change"});
    EXPECT_NE(change, dlg.events.end()) << "the change came at the start";
}

INSTANTIATE_TEST_SUITE_P(AllWays, AfxLoopTimerChangeTest, ::testing::ValuesIn(kTimerChanges),
                         tavik_test::CaseName<TimerChangeCase>);

// Work waiting for the loop to be idle runs once the posted messages and the
// due timers are done, once per request; a cancelled request does not run.
TEST_F(AfxLoopTest, IdleWorkRunsOnceTheLoopHasNothingElseToDo) {
    CLoopDlg dlg;
    int nCancelled = 0;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    dlg.onTimer = [&](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 == 100) {
            tavik::AfxCallWhenIdle([&d] { d.Record("idle"); });
            ::PostMessageA(d.m_hWnd, WM_TEST_PING, 1, 0);
            tavik::AfxCancelIdle(tavik::AfxCallWhenIdle([&] { ++nCancelled; }));
        } else {
            d.EndDialog(IDOK);
        }
    };
    dlg.DoModal();
    std::vector<std::string> whats;
    for (const Event& e : dlg.events) whats.push_back(e.what);
    std::vector<std::string> expected = {"init", "timer 1", "ping 1", "idle", "timer 1", "destroy"};
    EXPECT_EQ(whats, expected);
    EXPECT_EQ(nCancelled, 0);
}

// The exit command, however it comes, ends the loop through the map's handler,
// and the window's destruction follows.
struct ExitCase {
    const char* name;
    std::function<void(CLoopDlg&)> send;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

const ExitCase kExitWays[] = {
    {"Command",
     [](CLoopDlg& d) { ::PostMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(ID_APP_EXIT, 0), 0); }},
    {"PostAppExit", [](CLoopDlg&) { tavik::AfxPostAppExit(); }},
    {"Sigint", [](CLoopDlg&) { raise(SIGINT); }},
    {"Sigterm", [](CLoopDlg&) { raise(SIGTERM); }},
    // The terminal or the session gone, and Ctrl-\: the program still leaves
    // the clean way.
    {"Sighup", [](CLoopDlg&) { raise(SIGHUP); }},
    {"Sigquit", [](CLoopDlg&) { raise(SIGQUIT); }},
};

// The handlers of the four exit signals, to see that the loop gives them back.
std::vector<void (*)(int)> ExitSignalHandlers() {
    std::vector<void (*)(int)> handlers;
    for (int nSignal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction sa {};
        sigaction(nSignal, nullptr, &sa);
        handlers.push_back(sa.sa_handler);
    }
    return handlers;
}

class AfxLoopExitTest : public AfxLoopTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(AfxLoopExitTest, EndsTheLoopThroughTheMapThenDestroys) {
    const std::vector<void (*)(int)> before = ExitSignalHandlers();

    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    dlg.onTimer = [this](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 == 500) GetParam().send(d);
        // A safety net: the test fails rather than hangs.
        if (timeGetTime() - 5000 >= 5000) d.EndDialog(-2);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);

    ASSERT_GE(dlg.events.size(), 3u);
    EXPECT_EQ(dlg.events[dlg.events.size() - 2], (Event{5500, "exit"}));
    EXPECT_EQ(dlg.events.back(), (Event{5500, "destroy"}));

    // The signals are the program's own again once the loop has ended.
    EXPECT_EQ(ExitSignalHandlers(), before);
}

INSTANTIATE_TEST_SUITE_P(AllWays, AfxLoopExitTest, ::testing::ValuesIn(kExitWays),
                         tavik_test::CaseName<ExitCase>);

// A dialog run from inside another, as the About box from the main dialog: the
// exit command, however it comes, ends both loops, the inner one first.
class AfxNestedLoopExitTest : public AfxLoopExitTest {};

TEST_P(AfxNestedLoopExitTest, EndsTheInnerDialogAndTheOuterOne) {
    CLoopDlg outer;
    CLoopDlg inner;
    INT_PTR nInnerResult = 0;
    outer.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    outer.onTimer = [&](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 != 200) return;
        // Opened from a handler of the outer dialog, as the system menu's About item does.
        nInnerResult = inner.DoModal();
        d.Record("inner ended");
    };
    inner.onInit = [](CLoopDlg& d) { d.SetTimer(2, 100, nullptr); };
    inner.onTimer = [&](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 == 500) GetParam().send(outer);
        if (timeGetTime() - 5000 >= 5000) d.EndDialog(-2);  // a safety net
    };
    EXPECT_EQ(outer.DoModal(), IDOK);
    EXPECT_EQ(nInnerResult, IDCANCEL);

    // The outer dialog's timers ran on meanwhile; then the exit, and nothing
    // more of either loop.
    std::vector<std::string> outerLast;
    for (size_t i = outer.events.size() < 3 ? 0 : outer.events.size() - 3; i < outer.events.size();
         ++i) {
        outerLast.push_back(outer.events[i].what);
    }
    EXPECT_EQ(outerLast, (std::vector<std::string>{"exit", "inner ended", "destroy"}));
    ASSERT_FALSE(inner.events.empty());
    EXPECT_EQ(inner.events.back(), (Event{5500, "destroy"}));
    EXPECT_EQ(outer.events.back(), (Event{5500, "destroy"}));
}

INSTANTIATE_TEST_SUITE_P(AllWays, AfxNestedLoopExitTest, ::testing::ValuesIn(kExitWays),
                         tavik_test::CaseName<ExitCase>);

TEST_F(AfxLoopTest, AnExitRequestLeftFromAnEarlierRunIsNotThisRunsOne) {
    {
        CLoopDlg dlg;
        dlg.onInit = [](CLoopDlg& d) { d.EndDialog(IDCANCEL); };
        // Arrives while the dialog is being destroyed, after its loop ended.
        dlg.DoModal();
        tavik::AfxPostAppExit();
    }
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    dlg.onTimer = [](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 >= 300) d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(Timers(dlg.events).size(), 3u);
}

TEST_F(AfxLoopTest, EndDialogInOnInitDialogSkipsTheLoop) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) {
        d.SetTimer(1, 100, nullptr);
        d.EndDialog(42);
    };
    EXPECT_EQ(dlg.DoModal(), 42);
    std::vector<Event> expected = {{5000, "init"}, {5000, "destroy"}};
    EXPECT_EQ(dlg.events, expected);
    EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(AfxLoopTest, IdleLoopSleepsUntilTheNextTimer) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 1000, nullptr); };
    dlg.onTimer = [](CLoopDlg& d, UINT) {
        if (timeGetTime() - 5000 >= 10000) d.EndDialog(IDOK);
    };
    dlg.DoModal();
    // One wait per tick, each as long as the period: no polling in small steps.
    EXPECT_EQ(m_clock.m_nSleeps, 10);
    EXPECT_EQ(m_clock.SleptMs(), 10000u);
}

TEST_F(AfxLoopTest, CommandsTheDialogDoesNotHandle) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) {
        // An unknown command does nothing; IDCANCEL reaches CDialog's OnCancel.
        EXPECT_EQ(d.SendMessage(WM_COMMAND, MAKEWPARAM(1234, 0), 0), 0);
        d.Record("after unknown");
        ::PostMessageA(d.m_hWnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
    };
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(dlg.events.size(), 3u);
    EXPECT_EQ(dlg.events[1].what, "after unknown");
}

// On the real clock: the loop must block in the kernel while it waits.
class AfxLoopRealClockTest : public ::testing::Test {};

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

TEST_F(AfxLoopRealClockTest, WaitingCostsNoProcessorTime) {
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 100, nullptr); };
    int nTicks = 0;
    dlg.onTimer = [&](CLoopDlg& d, UINT) {
        if (++nTicks == 5) d.EndDialog(IDOK);
    };
    DWORD dwStart = timeGetTime();
    double dCpuStart = CpuSeconds();
    dlg.DoModal();
    DWORD dwElapsed = timeGetTime() - dwStart;
    double dCpu = CpuSeconds() - dCpuStart;
    EXPECT_GE(dwElapsed, 490u);
    EXPECT_LT(dwElapsed, 2000u);
    // A spinning loop would use about all of the half second.
    EXPECT_LT(dCpu, 0.1) << "cpu seconds over " << dwElapsed << " ms";
}

// A clock that runs by itself, as the system's does, on a machine the test
// can put to sleep.
class CRunningClock : public tavik::IClock {
public:
    ULONGLONG NowUs() override {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<ULONGLONG>(
            std::chrono::duration_cast<std::chrono::microseconds>(now).count());
    }
    void SleepUs(ULONGLONG qwUs) override {
        std::this_thread::sleep_for(std::chrono::microseconds(qwUs));
    }
    bool RunsByItself() const override { return true; }
    ULONGLONG SuspendedUs() override { return m_qwSuspendedUs; }

    ULONGLONG m_qwSuspendedUs = 0;
};

// The loop looks at the time asleep now and then rather than on every pass;
// a sleep in the middle of a run is still heard of, once, well within a second.
TEST_F(AfxLoopRealClockTest, AResumeIsHeardOfSoonAfter) {
    CRunningClock clock;
    tavik::CScopedClock scopedClock(&clock);
    CLoopDlg dlg;
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 10, nullptr); };
    int nTicks = 0, nResumes = 0;
    DWORD dwSlept = 0, dwHeard = 0;
    dlg.onTimer = [&](CLoopDlg& d, UINT nID) {
        if (nID == 2) d.EndDialog(IDOK);
        ++nTicks;
        // Less than the shortest sleep there is: no sleep at all.
        if (nTicks == 5) clock.m_qwSuspendedUs += 1000;
        if (nTicks == 30) {
            clock.m_qwSuspendedUs += 60u * 1000000u;  // a minute asleep
            dwSlept = timeGetTime();
        }
        if (nTicks > 300) d.EndDialog(-2);  // a safety net
    };
    dlg.onResume = [&](CLoopDlg& d) {
        if (++nResumes == 1) dwHeard = timeGetTime();
        // Some more passes, to see that it is heard of once.
        d.SetTimer(2, 600, nullptr);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(nResumes, 1);
    EXPECT_GE(dwHeard, dwSlept);
    EXPECT_LT(dwHeard - dwSlept, 1000u);
}

TEST_F(AfxLoopRealClockTest, WatchedInputIsServedFromTheLoop) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    CLoopDlg dlg;
    std::string received;
    int nWatch = 0;
    nWatch = tavik::AfxWatchInput(fds[0], [&] {
        char c;
        if (read(fds[0], &c, 1) != 1) return;
        received += c;
        dlg.Record(std::string("read ") + c);
        // 'q' ends the program, as the terminal's key does.
        if (c == 'q') {
            tavik::AfxUnwatchInput(nWatch);
            tavik::AfxPostAppExit();
        }
    });
    dlg.onInit = [&](CLoopDlg& d) {
        d.SetTimer(1, 20, nullptr);
        ASSERT_EQ(write(fds[1], "ab", 2), 2);
    };
    int nTicks = 0;
    dlg.onTimer = [&](CLoopDlg& d, UINT) {
        if (++nTicks == 3) {
            ASSERT_EQ(write(fds[1], "qz", 2), 2);
        }
        if (nTicks > 200) d.EndDialog(-2);  // a safety net
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(received, "abq") << "nothing is read after the watch ends";
    EXPECT_EQ(dlg.events[dlg.events.size() - 2].what, "exit");
    close(fds[0]);
    close(fds[1]);
}

// Inputs of every kind a program may hand the loop: a plain file and /dev/null
// (always readable), one descriptor watched twice, and a number closed and
// opened again under a new watch before the old watch ends. Each is served
// to its end, and ending the old watch leaves the new one in place.
TEST_F(AfxLoopRealClockTest, EveryKindOfInputIsServedToItsEnd) {
    char szPath[] = "/tmp/tavik-afx-watch-XXXXXX";
    const int fdFile = mkstemp(szPath);
    ASSERT_GE(fdFile, 0);
    unlink(szPath);
    ASSERT_EQ(write(fdFile, "file", 4), 4);
    ASSERT_EQ(lseek(fdFile, 0, SEEK_SET), 0);
    const int fdNull = open("/dev/null", O_RDONLY);
    ASSERT_GE(fdNull, 0);
    int twice[2], old[2];
    ASSERT_EQ(pipe(twice), 0);
    ASSERT_EQ(write(twice[1], "ab", 2), 2);
    close(twice[1]);
    ASSERT_EQ(pipe(old), 0);

    CLoopDlg dlg;
    std::map<std::string, std::string> received;
    int nOpen = 0;
    // Reads one byte a call, so that both watches of one descriptor take turns.
    auto watch = [&](const std::string& name, int fd) {
        ++nOpen;
        auto pWatch = std::make_shared<int>(0);
        *pWatch = tavik::AfxWatchInput(fd, [&, name, fd, pWatch] {
            char c;
            if (read(fd, &c, 1) == 1) {
                received[name] += c;
                return;
            }
            tavik::AfxUnwatchInput(*pWatch);
            received[name] += '.';
            if (--nOpen == 0) tavik::AfxPostAppExit();
        });
        return *pWatch;
    };
    watch("file", fdFile);
    watch("null", fdNull);
    watch("twice 1", twice[0]);
    watch("twice 2", twice[0]);
    const int nOld = watch("old", old[0]);
    close(old[0]);
    close(old[1]);
    int reused[2];
    ASSERT_EQ(pipe(reused), 0);
    ASSERT_EQ(reused[0], old[0]) << "the new pipe should take the old one's number";
    watch("new", reused[0]);
    tavik::AfxUnwatchInput(nOld);
    --nOpen;
    ASSERT_EQ(write(reused[1], "z", 1), 1);
    close(reused[1]);
    dlg.onInit = [](CLoopDlg& d) { d.SetTimer(1, 1000, nullptr); };
    dlg.onTimer = [](CLoopDlg& d, UINT) { d.EndDialog(-2); };  // a safety net

    EXPECT_EQ(dlg.DoModal(), IDOK) << "every input comes to its end";
    EXPECT_EQ(received["file"], "file.");
    EXPECT_EQ(received["null"], ".");
    std::string both = received["twice 1"] + received["twice 2"];
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, "..ab") << received["twice 1"] << " / " << received["twice 2"];
    EXPECT_EQ(received["new"], "z.");
    EXPECT_EQ(received.count("old"), 0u);
    close(fdFile);
    close(fdNull);
    close(twice[0]);
    close(reused[0]);
}

}  // namespace
