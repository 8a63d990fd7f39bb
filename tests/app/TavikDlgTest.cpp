// The main dialog on the headless loop, with the emulated panel and a fixture
// /proc: its start-up order and early stops, what the panel shows on the two
// timers, the visibility rules, the tray icon record, and the way out.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "afx/AfxLoop.h"
#include "afx/AfxWin.h"
#include "app/TavikApp.h"
#include "app/TavikDlg.h"
#include "d2xx/D2xxBackend.h"
#include "sim/EmulatedPanel.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempFile.h"
#include "win32/Clock.h"

namespace {

using namespace dialogtest;

TEST_F(TavikDlgTest, NormalStartShowsTheTitleAfterASecondAndStepsOnAKey) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    std::vector<std::string> seen;
    auto look = [&](const char* when) {
        seen.push_back(std::string(when) + ": " + m_panel.RowPicture(0) + "|" +
                       m_panel.RowPicture(1));
    };
    // Nothing before the first refresh tick.
    dlg.InLoopAt(900, [&] { look("0.9 s"); });
    dlg.InLoopAt(1050, [&] { look("1.05 s"); });
    dlg.InLoopAt(1150, [&] { m_panel.PressKey(0); });
    dlg.InLoopAt(1350, [&] { look("key down"); });
    dlg.InLoopAt(1450, [&] {
        m_panel.ReleaseKey(0);
        // Half the processors' time busy from here to the next sample.
        m_proc.Stat(300, 100, 1000);
    });
    dlg.InLoopAt(2050, [&] { look("2.05 s"); });
    dlg.ExitAt(2500);
    Run(dlg);

    std::vector<std::string> expected = {
        "0.9 s: " + kBlankRow + "|" + kBlankRow,
        "1.05 s: = Quillomarve = |Press any key ! ",
        // The first sample of a rate counter has nothing to compare with.
        "key down: CPU:  0% " + Glyphs({0, 0, 0, 0, 0, 0, 0}) + "|MEM:512M " +
            Glyphs({5, 5, 5, 2, 0, 0, 0}),
        "2.05 s: CPU: 50% " + Glyphs({5, 5, 5, 2, 0, 0, 0}) + "|MEM:512M " +
            Glyphs({5, 5, 5, 2, 0, 0, 0}),
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(m_messages.empty());

    // The six bar glyphs were loaded at start-up.
    for (int n = 0; n < 6; ++n) {
        std::array<BYTE, 8> rows{};
        for (int r = 0; r < 8; ++r) rows[r] = CStatusPages::s_glyphRows[n * 8 + r] & 0x1F;
        EXPECT_EQ(m_panel.Glyph(n), rows) << "glyph " << n;
    }
    ExpectPanelGivenBack();
    EXPECT_EQ(dlg.m_counters.Query(), nullptr) << "the query is closed with the dialog";
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations().front();
}

// The settings choose the pages and their order; what was wrong with their
// file is said once, after the start-up, whose timers run meanwhile. The CPU
// history brings its glyphs, and the bars' come back when it is left.
TEST_F(TavikDlgTest, TheSettingsPagesAreShownAndTheirFileFaultToldOnce) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    m_proc.Write("proc/loadavg", "0.52 1.07 12.00 1/100 1234\n");
    CSettings settings;
    settings.pages = {PageKind::Load, PageKind::CpuHistory, PageKind::Title};
    const std::string fault = "tavik.ini:3: [pages] 2 = bogus: no such page; left out";
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine(), settings, fault);
    std::vector<std::string> seen;
    auto look = [&](const char* when) {
        seen.push_back(std::string(when) + ": " + m_panel.RowPicture(0) + "|" +
                       m_panel.RowPicture(1));
    };
    auto press = [&](DWORD dwAt) {
        dlg.InLoopAt(dwAt, [&] { m_panel.PressKey(0); });
        dlg.InLoopAt(dwAt + 200, [&] { m_panel.ReleaseKey(0); });
    };
    std::array<BYTE, 8> historyGlyph7{}, barGlyph5{};
    dlg.InLoopAt(1050, [&] { look("1.05 s"); });
    press(1150);
    dlg.InLoopAt(1300, [&] { historyGlyph7 = m_panel.Glyph(7); });
    press(1500);
    dlg.InLoopAt(1650, [&] {
        look("title");
        barGlyph5 = m_panel.Glyph(5);
    });
    dlg.ExitAt(2000);
    Run(dlg);

    const std::vector<std::string> expected = {
        "1.05 s:     1m   5m  15m|L 0.52 1.07 12.0",
        "title: = Quillomarve = |Press any key ! ",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(m_messages, std::vector<std::string>{fault});
    const std::array<BYTE, 8> whole = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F};
    EXPECT_EQ(historyGlyph7, whole) << "the history's tallest glyph";
    std::array<BYTE, 8> full{};
    for (int r = 0; r < 8; ++r) full[r] = CStatusPages::s_glyphRows[5 * 8 + r] & 0x1F;
    EXPECT_EQ(barGlyph5, full) << "the full bar glyph, back";
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations().front();
}

// A timer the dialog did not set (none of the key poll, the redraw and the
// panel retry) reaches neither the panel nor the pages.
TEST_F(TavikDlgTest, OtherTimersDoNothing) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    size_t nCallsBefore = 0, nCallsAfter = 0;
    int nShownPage = 0;
    // Before the first key poll.
    dlg.InLoopAt(50, [&] {
        nCallsBefore = m_rec.Calls().size();
        for (UINT nID : {0u, 4u, 0xFFFFu}) dlg.SendMessage(WM_TIMER, nID, 0);
        nCallsAfter = m_rec.Calls().size();
        nShownPage = dlg.m_pages.ShownPage();
    });
    dlg.ExitAt(200);
    Run(dlg);

    EXPECT_EQ(nCallsAfter, nCallsBefore);
    EXPECT_EQ(nShownPage, -1);
    EXPECT_TRUE(m_messages.empty());
}

// Without a panel: one message, no counters, no timers; the dialog and its tray
// icon stay until the exit command.
struct NoDeviceCase {
    const char* name;
    bool bBackend;  // false: no D2XX backend at all, as on a machine without the library
};

class TavikDlgNoDeviceTest : public TavikDlgTest,
                             public ::testing::WithParamInterface<NoDeviceCase> {};

TEST_P(TavikDlgNoDeviceTest, OneMessageAndNothingElseStarts) {
    m_panel.Unplug();
    tavik::CScopedD2xxBackend backend(GetParam().bBackend ? &m_rec : nullptr);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    bool bQueryOpen = true;
    bool bShown = false;
    dlg.InLoopAt(3000, [&] { bQueryOpen = dlg.m_counters.Query() != nullptr; });
    // The tray icon is there, the loop turns, but no timer ever ticks.
    dlg.InLoopAt(3100, [&] { dlg.SendMessage(WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK); });
    dlg.InLoopAt(3200, [&] { bShown = dlg.IsWindowVisible() != FALSE; });
    dlg.ExitAt(5000);
    Run(dlg);

    EXPECT_EQ(m_messages, std::vector<std::string>{"Device can't open !"});
    EXPECT_FALSE(bQueryOpen) << "no PDH query after a panel failure";
    EXPECT_TRUE(bShown) << "the dialog still answers its tray icon";
    EXPECT_EQ(m_rec.Count(tavik_test::Fn::Write), 0);
    ASSERT_EQ(m_tray.size(), 2u);
    EXPECT_EQ(m_tray[0].dwMessage, NIM_ADD);
    EXPECT_EQ(m_tray[1].dwMessage, NIM_DELETE);
    ExpectPanelGivenBack();
}

INSTANTIATE_TEST_SUITE_P(Both, TavikDlgNoDeviceTest,
                         ::testing::Values(NoDeviceCase{"Unplugged", true},
                                           NoDeviceCase{"NoLibrary", false}),
                         tavik_test::CaseName<NoDeviceCase>);

TEST_F(TavikDlgTest, ACounterThatFailsStopsTheStartUpButThePanelIsClosedAtExit) {
    m_proc.Remove("proc/meminfo");  // the memory counter cannot be added
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    int nReadsBefore = -1;
    int nReadsAfter = -1;
    bool bOpenWhileRunning = false;
    dlg.InLoopAt(500, [&] {
        nReadsBefore = m_rec.Count(tavik_test::Fn::GetBitMode);
        m_panel.PressKey(0);
    });
    dlg.InLoopAt(3000, [&] {
        nReadsAfter = m_rec.Count(tavik_test::Fn::GetBitMode);
        bOpenWhileRunning = m_panel.IsOpen();
        EXPECT_EQ(m_panel.RowPicture(0), kBlankRow);
        EXPECT_EQ(m_panel.RowPicture(1), kBlankRow);
    });
    dlg.ExitAt(3500);
    Run(dlg);

    EXPECT_EQ(m_messages, std::vector<std::string>{"PdhAddCounter (Sta=c0000bb8)"});
    EXPECT_EQ(nReadsAfter, nReadsBefore) << "no key poll runs without the timers";
    EXPECT_TRUE(bOpenWhileRunning);
    std::array<BYTE, 8> full{};
    for (int r = 0; r < 8; ++r) full[r] = CStatusPages::s_glyphRows[5 * 8 + r] & 0x1F;
    EXPECT_NE(m_panel.Glyph(5), full) << "no glyphs without the timers";
    ExpectPanelGivenBack();
}

// The kernel's files gone after the start: the figures say they are not
// known, with no bar, rather than "CPU:  0%" and a full memory bar; back, the
// figures are back at the next interval.
TEST_F(TavikDlgTest, FiguresThatCannotBeReadShowAsUnknown) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    dlg.InLoopAt(1200, [&] { m_panel.PressKey(0); });
    dlg.InLoopAt(1400, [&] { m_panel.ReleaseKey(0); });
    dlg.InLoopAt(2500, [&] {
        m_proc.Remove("proc/stat");
        m_proc.Remove("proc/meminfo");
    });
    std::string gone;
    dlg.InLoopAt(3100, [&] {
        gone = m_panel.Picture();
        m_proc.Stat(300, 100, 1000);
        m_proc.Write("proc/meminfo", tavik_test::MeminfoText(1048576, 524288));
    });
    std::string back;
    dlg.InLoopAt(5100, [&] { back = m_panel.Picture(); });
    dlg.ExitAt(5500);
    Run(dlg);

    EXPECT_EQ(gone, "CPU: --%        \nMEM: --M        ");
    EXPECT_EQ(back, "CPU:  0% " + Glyphs({0, 0, 0, 0, 0, 0, 0}) + "\nMEM:512M " +
                        Glyphs({5, 5, 5, 2, 0, 0, 0}));
    EXPECT_TRUE(m_messages.empty());
}

// The chip refuses the change back to its normal interface at exit, once: it
// is asked again, and is left in its normal interface all the same.
TEST_F(TavikDlgTest, AtExitARefusedChangeBackToTheNormalInterfaceIsTriedAgain) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    // The first mode change that is not a key read's: the one at exit.
    bool bRefused = false;
    m_rec.m_onCall = [&](const tavik_test::RecordedCall& call, size_t) {
        if (bRefused || call.fn != tavik_test::Fn::SetBitMode || call.arg2 != FT_BITMODE_RESET)
            return;
        bRefused = true;
        m_rec.FailOnce(tavik_test::Fn::SetBitMode, FT_IO_ERROR);
    };
    dlg.ExitAt(2000);
    Run(dlg);
    EXPECT_TRUE(bRefused);
    ExpectPanelGivenBack();
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(TavikDlgTest, HiddenUntilTheTrayAsksThenHidesInsteadOfClosing) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    std::vector<std::string> seen;
    auto send = [&](DWORD dwAt, const char* what, UINT message, WPARAM wParam, LPARAM lParam) {
        dlg.InLoopAt(dwAt,
                     [&dlg, message, wParam, lParam] { dlg.SendMessage(message, wParam, lParam); });
        dlg.InLoopAt(dwAt + 10, [&dlg, &seen, what] {
            seen.push_back(std::string(what) + (dlg.IsWindowVisible() ? ": shown" : ": hidden"));
        });
    };
    dlg.InLoopAt(100, [&] {
        seen.push_back(std::string("start") + (dlg.IsWindowVisible() ? ": shown" : ": hidden"));
    });
    dlg.InLoopAt(150, [&] { dlg.ShowWindow(SW_SHOW); });
    dlg.InLoopAt(160, [&] {
        seen.push_back(std::string("ShowWindow") +
                       (dlg.IsWindowVisible() ? ": shown" : ": hidden"));
    });
    send(200, "left click", WM_TRAYNOTIFY, 0, WM_LBUTTONDOWN);
    send(300, "right release", WM_TRAYNOTIFY, 0, WM_RBUTTONUP);
    send(400, "double-click", WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK);
    send(500, "Cancel", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    send(600, "double-click", WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK);
    send(700, "Enter", WM_COMMAND, MAKEWPARAM(IDOK, 0), 0);
    // Once allowed, showing stays allowed.
    dlg.InLoopAt(800, [&] { dlg.ShowWindow(SW_SHOW); });
    dlg.InLoopAt(810, [&] {
        seen.push_back(std::string("ShowWindow") +
                       (dlg.IsWindowVisible() ? ": shown" : ": hidden"));
    });
    // Without a desktop there is no menu to choose from: nothing happens.
    send(900, "right click", WM_TRAYNOTIFY, 0, WM_RBUTTONDOWN);
    dlg.ExitAt(1500);
    Run(dlg);

    std::vector<std::string> expected = {
        "start: hidden",       "ShowWindow: hidden", "left click: hidden",  "right release: hidden",
        "double-click: shown", "Cancel: hidden",     "double-click: shown", "Enter: hidden",
        "ShowWindow: shown",   "right click: shown",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(dlg.m_bShowAllowed);
}

// Shown from the tray, the window comes to the front instead of opening behind
// the window the user works in; each time it is shown again.
TEST_F(TavikDlgTest, TheTrayDoubleClickBringsTheWindowToTheFront) {
    tavik::CScopedD2xxBackend backend(&m_panel);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    std::vector<std::string> seen;
    auto look = [&](DWORD dwAt, const char* what) {
        dlg.InLoopAt(dwAt, [&dlg, &seen, what] {
            seen.push_back(std::string(what) + (GetForegroundWindow() == dlg.GetSafeHwnd()
                                                    ? ": in front"
                                                    : ": behind"));
        });
    };
    look(100, "start");
    dlg.InLoopAt(200, [&] { dlg.SendMessage(WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK); });
    look(210, "double-click");
    dlg.InLoopAt(300, [&] { dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0); });
    look(310, "Cancel");
    dlg.InLoopAt(400, [&] { dlg.SendMessage(WM_TRAYNOTIFY, 0, WM_LBUTTONDBLCLK); });
    look(410, "double-click");
    dlg.ExitAt(1000);
    Run(dlg);

    std::vector<std::string> expected = {"start: behind", "double-click: in front",
                                         "Cancel: behind", "double-click: in front"};
    EXPECT_EQ(seen, expected);
}

TEST_F(TavikDlgTest, TrayIconIsAddedBeforeThePanelAndAddedAgainWhenTheShellRestarts) {
    tavik::CScopedD2xxBackend backend(&m_rec);
    CProbeDlg dlg(m_clock, m_desktop, m_proc.Machine());
    HWND hWnd = NULL;
    dlg.InLoopAt(100, [&] { hWnd = dlg.m_hWnd; });
    const UINT uTaskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    dlg.InLoopAt(1500, [&] { ::PostMessageA(dlg.m_hWnd, uTaskbarCreated, 0, 0); });
    dlg.ExitAt(2000);
    Run(dlg);

    ASSERT_EQ(m_tray.size(), 3u);
    const NOTIFYICONDATAA& nid = m_tray[0].data;
    EXPECT_EQ(m_tray[0].dwMessage, NIM_ADD);
    EXPECT_EQ(m_tray[0].nPanelCalls, 0u) << "added before the panel is opened";
    EXPECT_EQ(nid.cbSize, NOTIFYICONDATAA_V1_SIZE);
    EXPECT_EQ(nid.cbSize, sizeof(void*) == 8 ? 104u : 88u);
    EXPECT_EQ(nid.hWnd, hWnd);
    EXPECT_EQ(nid.uID, 0u);
    EXPECT_EQ(nid.uFlags, 7u);
    EXPECT_EQ(nid.uCallbackMessage, 0x8001u);
    EXPECT_STREQ(nid.szTip, "FTDI Quillomarve");

    EXPECT_EQ(m_tray[1].dwMessage, NIM_ADD) << "the restarted shell gets the icon again";
    EXPECT_EQ(std::string(m_tray[1].data.szTip), "FTDI Quillomarve");
    EXPECT_EQ(m_tray[1].data.hWnd, hWnd);

    EXPECT_EQ(m_tray[2].dwMessage, NIM_DELETE);
    EXPECT_TRUE(m_tray[2].bPanelOpen) << "the icon goes before the panel is closed";
    ExpectPanelGivenBack();
}

// The application object runs the dialog, and the process ends by the exit
// command, however it comes.
struct AppExitCase {
    const char* name;
    std::function<void()> send;
};

class TavikAppFixture : public TavikDlgTest {
protected:
    // Runs the application on the emulated panel, the clock's steps counted
    // from its first drawing; its exit code.
    int RunApp() {
        tavik::CScopedD2xxBackend backend(&m_rec);
        // No probe here: the steps run from the clock, the last one ends the program.
        bool bStarted = false;
        m_panel.SetChangeListener([&] {
            if (!bStarted) {
                bStarted = true;
                m_clock.Start();
            }
        });
        char szName[] = "tavik";
        char* argv[] = {szName, nullptr};
        const CTavikDlg::CDesktop systemDesktop = theApp.m_desktop;
        theApp.m_desktop = m_desktop;
        theApp.m_machine = m_proc.Machine();
        const int nResult = tavik::AfxRunApp(1, argv);
        theApp.m_desktop = systemDesktop;
        theApp.m_machine = tavik::CMachine();
        m_panel.SetChangeListener(nullptr);
        return nResult;
    }
};

class TavikAppTest : public TavikAppFixture, public ::testing::WithParamInterface<AppExitCase> {};

TEST_P(TavikAppTest, RunsTheDialogUntilTheExitCommand) {
    m_clock.At(1500, GetParam().send);
    EXPECT_EQ(RunApp(), 0);

    EXPECT_EQ(AfxGetApp(), &theApp);
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_panel.RowPicture(0), "= Quillomarve = ") << "it ran past the first refresh";
    ASSERT_FALSE(m_tray.empty());
    EXPECT_EQ(m_tray.back().dwMessage, NIM_DELETE);
    ExpectPanelGivenBack();
}

// The About box open over the main dialog: its loop ends with the program's.
TEST_P(TavikAppTest, EndsWithTheAboutBoxOpen) {
    // Posted, so that the About box runs from the main dialog's handler, as
    // the system menu's item runs it.
    m_clock.At(1200,
               [] { ::PostMessageA(AfxGetMainWnd()->m_hWnd, WM_SYSCOMMAND, IDM_ABOUTBOX, 0); });
    m_clock.At(1500, GetParam().send);
    // Should the loops not end, this ends the test instead of hanging it.
    m_clock.At(30000, [] {
        std::fputs("the About box's loop did not end with the program's\n", stderr);
        std::abort();
    });
    EXPECT_EQ(RunApp(), 0);

    EXPECT_TRUE(m_messages.empty());
    ExpectPanelGivenBack();
}

// A settings file with faults in its usual place: the program runs with the
// rest and tells them in one box, the file named once above them and each
// fault on a line of its own with its line in the file.
TEST_F(TavikAppFixture, TellsTheSettingsFaultsOneALineUnderTheFilesName) {
    tavik_test::CTempFile file("[pages]\n1 = speed\n2 = clock\n[disk]\nfast = 1\n",
                               "tavik/tavik.conf");
    const char* pszBefore = std::getenv("XDG_CONFIG_HOME");
    const std::string before = pszBefore ? pszBefore : "";
    ::setenv("XDG_CONFIG_HOME", file.Folder().c_str(), 1);
    m_clock.At(1500, [] { tavik::AfxPostAppExit(); });
    const int nResult = RunApp();
    if (pszBefore)
        ::setenv("XDG_CONFIG_HOME", before.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(nResult, 0);

    ASSERT_EQ(m_messages.size(), 1u);
    const std::string expected =
        "Problems in the settings file (Tavik uses the rest of it):\n" + file.Path() +
        "\n\n"
        "Line 2: [pages] 1 = speed: no such page (there are title, cpu-mem, disk, network, "
        "temperature, uptime, clock, load, cpu-history, cpus, "
        "filesystem, battery, processes, big-clock, gpu); left out\n"
        "Line 5: [disk] fast: no such setting (there is full)";
    EXPECT_EQ(m_messages[0], expected);
    EXPECT_EQ(m_panel.RowPicture(0).substr(6, 1), ":") << "the clock, the page the file chose";
    ExpectPanelGivenBack();
}

INSTANTIATE_TEST_SUITE_P(AllWays, TavikAppTest,
                         ::testing::Values(AppExitCase{"PostAppExit",
                                                       [] { tavik::AfxPostAppExit(); }},
                                           AppExitCase{"Sigterm", [] { raise(SIGTERM); }},
                                           AppExitCase{"Sigint", [] { raise(SIGINT); }},
                                           AppExitCase{"Sighup", [] { raise(SIGHUP); }},
                                           AppExitCase{"Sigquit", [] { raise(SIGQUIT); }}),
                         tavik_test::CaseName<AppExitCase>);

}  // namespace
