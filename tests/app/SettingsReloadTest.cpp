// The settings read again while the application runs: on SIGHUP (the Linux
// programs' request) and on the news that their folder changed (Windows'),
// over the emulated panel. A good file's pages at once, a changed panel
// opened again as now described, a file with a fault told of and not used.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "afx/AfxLoop.h"
#include "app/TavikApp.h"
#include "tests/app/DialogFixture.h"
#include "tests/support/TempFile.h"

namespace {

using namespace dialogtest;

// A loopback TCP socket of the test's own, closed when it goes.
class CTestSocket {
public:
    CTestSocket() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~CTestSocket() {
        if (m_fd >= 0) close(m_fd);
    }
    CTestSocket(const CTestSocket&) = delete;
    CTestSocket& operator=(const CTestSocket&) = delete;

    static sockaddr_in Loopback(unsigned short nPort) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(nPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // Listening on a port the system chose; that port.
    unsigned short Listen() {
        sockaddr_in address = Loopback(0);
        socklen_t nSize = sizeof(address);
        if (bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            listen(m_fd, 4) != 0 ||
            getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &nSize) != 0)
            return 0;
        return ntohs(address.sin_port);
    }
    bool Connect(unsigned short nPort) {
        const sockaddr_in address = Loopback(nPort);
        return connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    bool Send(const std::string& text) {
        return send(m_fd, text.data(), text.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(text.size());
    }
    // What has come, without waiting; "<closed>" once the peer has closed.
    std::string Received() {
        std::string text;
        char buffer[512];
        for (;;) {
            const ssize_t n = recv(m_fd, buffer, sizeof(buffer), MSG_DONTWAIT);
            if (n == 0) return text + "<closed>";
            if (n < 0) return text;
            text.append(buffer, static_cast<size_t>(n));
        }
    }

private:
    int m_fd;
};

// A port nothing listens on: the system's choice, given back.
unsigned short FreePort() {
    CTestSocket probe;
    return probe.Listen();
}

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

// [server] listen read again: another address moves the server there (the
// old one's clients dropped, their sockets closed), none stops it, one added
// starts it; one that cannot listen is told of once, and the same settings
// read again do not tell it again.
TEST_F(SettingsReloadTest, TheServerFollowsItsListenSetting) {
    const unsigned short nFirst = FreePort(), nSecond = FreePort();
    ASSERT_NE(nFirst, 0);
    ASSERT_NE(nSecond, 0);
    CTestSocket taken;
    const unsigned short nTaken = taken.Listen();
    ASSERT_NE(nTaken, 0);
    auto listenOn = [&](unsigned short nPort) {
        return "[pages]\n1 = title\n2 = disk\n[server]\nlisten = 127.0.0.1:" +
               std::to_string(nPort) + "\n";
    };
    Rewrite(listenOn(nFirst));
    CSettingsSource source;
    source.bNamed = true;
    source.named = m_file.Path();
    theApp.UseSettings(LoadProgramSettings(source), source);
    tavik::AfxSetHangUpCommand(ID_SETTINGS_RELOAD);
    CTestSocket first, refused, second, again;
    std::vector<std::string> seen;
    auto hello = [](CTestSocket& client) {
        const std::string reply = client.Received();
        return reply.compare(0, 8, "connect ") == 0 ? std::string("connected") : reply;
    };
    m_clock.At(1300, [&] {
        ASSERT_TRUE(first.Connect(nFirst));
        ASSERT_TRUE(first.Send("hello\n"));
    });
    m_clock.At(1500, [&] {
        seen.push_back("first: " + hello(first));
        Rewrite(listenOn(nSecond));
        raise(SIGHUP);
    });
    m_clock.At(1700, [&] {
        seen.push_back("first after the move: " + first.Received());
        seen.push_back(std::string("the old address: ") +
                       (refused.Connect(nFirst) ? "taken" : "refused"));
        ASSERT_TRUE(second.Connect(nSecond));
        ASSERT_TRUE(second.Send("hello\n"));
    });
    m_clock.At(1900, [&] {
        seen.push_back("second: " + hello(second));
        Rewrite("[pages]\n1 = title\n2 = disk\n");
        raise(SIGHUP);
    });
    m_clock.At(2100, [&] {
        seen.push_back("second after the stop: " + second.Received());
        Rewrite(listenOn(nTaken));
        raise(SIGHUP);
    });
    m_clock.At(2300, [&] {
        seen.push_back("messages: " + std::to_string(m_messages.size()));
        raise(SIGHUP);
    });
    m_clock.At(2500, [&] {
        seen.push_back("messages: " + std::to_string(m_messages.size()));
        Rewrite(listenOn(nSecond));
        raise(SIGHUP);
    });
    m_clock.At(2700, [&] {
        ASSERT_TRUE(again.Connect(nSecond));
        ASSERT_TRUE(again.Send("hello\n"));
    });
    m_clock.At(2900, [&] {
        seen.push_back("started again: " + hello(again));
        tavik::AfxPostAppExit();
    });
    EXPECT_EQ(RunApp(), 0);

    const std::vector<std::string> expected = {
        "first: connected",  "first after the move: <closed>",  "the old address: refused",
        "second: connected", "second after the stop: <closed>", "messages: 1",
        "messages: 1",       "started again: connected",
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "The LCDproc server cannot listen on 127.0.0.1:" +
                                 std::to_string(nTaken) + ": Address already in use");
    ExpectPanelGivenBack();
}

}  // namespace
