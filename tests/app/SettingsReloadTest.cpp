// The settings read again while the application runs: on SIGHUP (the Linux
// programs' request) and on the news that their folder changed (Windows'),
// over the emulated panel. A good file's pages at once, a changed panel
// opened again as now described, a file with a fault told of and not used.
#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <string>
#include <vector>

#include "afx/AfxLoop.h"
#include "app/TavikApp.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/TempFile.h"

namespace {

using namespace dialogtest;

class SettingsReloadTest : public TavikDlgTest {
protected:
    ~SettingsReloadTest() override {
        // The application object outlives the test: as the others find it.
        tavik::AfxSetHangUpCommand(0);
        theApp.UseSettings(CSettingsLoad(), CSettingsSource());
    }

    // Runs the application on the emulated panel, the clock's steps counted
    // from its first drawing; its exit code.
    int RunApp() {
        tavik::CScopedD2xxBackend backend(&m_rec);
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

    void Rewrite(const std::string& text) {
        std::ofstream(m_file.Path(), std::ios::binary | std::ios::trunc) << text;
    }

    tavik_test::CTempFile m_file{"[pages]\n1 = title\n2 = disk\n"};
};

TEST_F(SettingsReloadTest, AGoodFileIsUsedAtOnceAndOneWithAFaultIsToldOf) {
    m_proc.Write("proc/loadavg", "0.52 1.07 12.00 1/100 1234\n");
    CSettingsSource source;
    source.bNamed = true;
    source.named = m_file.Path();
    theApp.UseSettings(LoadProgramSettings(source), source);
    tavik::AfxSetHangUpCommand(ID_SETTINGS_RELOAD);
    const std::vector<DWORD>& opens = RecordOpenTimes();
    std::vector<std::string> seen;
    auto look = [&](const char* when) {
        seen.push_back(std::string(when) + ": " + m_panel.RowPicture(0));
    };
    auto folderChanged = [] {
        ::PostMessageA(AfxGetMainWnd()->m_hWnd, WM_COMMAND, ID_SETTINGS_CHANGED, 0);
    };
    m_clock.At(1300, [&] {
        look("start");
        Rewrite("[pages]\n1 = load\n2 = disk\n");
        raise(SIGHUP);
    });
    m_clock.At(1400, [&] {
        look("read again");
        Rewrite("[pages]\n1 = clock\n2 = bogus\n");
        raise(SIGHUP);
    });
    // Asked again, it says so again; the folder's news of the same file
    // brings nothing new, and says nothing.
    m_clock.At(1500, [&] {
        look("with a fault");
        raise(SIGHUP);
    });
    m_clock.At(1600, folderChanged);
    // Another panel (the same size, described): given back and opened again.
    m_clock.At(1700, [&] {
        Rewrite("[pages]\n1 = load\n2 = disk\n[panel]\nkeys = next next previous\n");
        folderChanged();
    });
    m_clock.At(3300, [&] { look("another panel"); });
    m_clock.At(3500, [] { tavik::AfxPostAppExit(); });
    EXPECT_EQ(RunApp(), 0);

    const std::vector<std::string> expected = {
        "start: = Quillomarve = ",
        "read again:     1m   5m  15m",
        "with a fault:     1m   5m  15m",
        "another panel:     1m   5m  15m",
    };
    EXPECT_EQ(seen, expected);
    const std::string told =
        m_file.Path() +
        ":3: [pages] 2 = bogus: no such page (there are title, cpu-mem, disk, network, "
        "temperature, uptime, clock, load, cpu-history, cpus, "
        "filesystem, battery, processes, big-clock, gpu); left out\n" +
        m_file.Path() +
        ": read again, and not used for what is said above; the settings in force stay";
    EXPECT_EQ(m_messages, std::vector<std::string>(2, told));
    ASSERT_EQ(opens.size(), 2u) << "opened at start, and again for the other panel";
    EXPECT_GE(opens[1], 1700u);
    ExpectPanelGivenBack();
    EXPECT_TRUE(m_panel.Violations().empty()) << m_panel.Violations().front();
}

// The same settings read again change nothing on the panel: no clear, no
// open, no drawing beyond the timers' own.
TEST_F(SettingsReloadTest, TheSameSettingsChangeNothing) {
    CSettingsSource source;
    source.bNamed = true;
    source.named = m_file.Path();
    theApp.UseSettings(LoadProgramSettings(source), source);
    tavik::AfxSetHangUpCommand(ID_SETTINGS_RELOAD);
    size_t nCallsBefore = 0, nCallsAfter = 0;
    m_clock.At(1350, [&] {
        nCallsBefore = m_rec.Calls().size();
        Rewrite("; the same pages\n[pages]\n1 = title\n2 = disk\n");
        raise(SIGHUP);
    });
    m_clock.At(1450, [&] { nCallsAfter = m_rec.Calls().size(); });
    m_clock.At(1500, [] { tavik::AfxPostAppExit(); });
    EXPECT_EQ(RunApp(), 0);
    // Key polls only: three calls each, one between the two looks.
    EXPECT_LE(nCallsAfter - nCallsBefore, 3u);
    EXPECT_TRUE(m_messages.empty());
}

}  // namespace
