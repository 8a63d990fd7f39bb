// tavik on a machine without an FTDI chip: it says there is none and "Device
// can't open !", draws nothing, stays up (its tray icon is the way out on
// Windows) and ends cleanly on SIGTERM.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "d2xx/D2xxLibftdi.h"
#include "figures/SystemFigures.h"
#include "tests/support/TempFile.h"

namespace {

bool ChipPresent() {
    tavik::CD2xxLibftdi backend;
    FT_HANDLE h = FT_NO_HANDLE;
    const FT_STATUS status = backend.Open(0, &h);
    if (status == FT_OK) backend.Close(h);
    return status != FT_DEVICE_NOT_FOUND;
}

TEST(TavikWithoutChipTest, SaysTheDeviceCannotOpenAndEndsCleanlyOnSigterm) {
    if (ChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in (or busy) here";
    tavik_test::CChildProcess tavik;
    tavik.SetEnvironment("TAVIK_DEVICE", "");  // the first chip, whatever the test's environment
    ASSERT_TRUE(tavik.Start(TAVIK_PATH));
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", 3000)) << "stderr: " << tavik.Err();
    // The program lives on without its timers (the output is read meanwhile).
    tavik.WaitFor([](const std::string&, const std::string&) { return false; }, 300);
    EXPECT_TRUE(tavik.StillRunning());

    ASSERT_TRUE(tavik.Signal(SIGTERM));
    ASSERT_TRUE(tavik.WaitForExit(3000)) << "still running after SIGTERM";
    EXPECT_TRUE(tavik.Exited()) << "ended by signal " << tavik.TermSignal();
    EXPECT_EQ(tavik.ExitCode(), 0);
    EXPECT_EQ(tavik.Out(), "");
    EXPECT_EQ(tavik.Err(), "tavik: no FTDI chip found\ntavik: Device can't open !\n")
        << "why, and the program's own message, each once";
}

// Its stderr the journal, as the service's is (JOURNAL_STREAM naming the file
// stderr is open on): each line carries its priority, a warning for what is
// wrong in the settings and why the panel cannot be opened, an error for the
// panel that cannot be opened; so "journalctl -p warning" shows them all.
TEST(TavikWithoutChipTest, ToTheJournalEachLineCarriesItsPriority) {
    if (ChipPresent()) GTEST_SKIP() << "an FTDI chip is plugged in (or busy) here";
    tavik_test::CTempFile settings("[pages]\n1 = clock\n2 = speed\n");
    tavik_test::CTempFile journal("", "journal.txt");
    struct stat st {};
    ASSERT_EQ(stat(journal.Path().c_str(), &st), 0);
    tavik_test::CChildProcess tavik;
    tavik.SetEnvironment("TAVIK_DEVICE", "");
    tavik.SetEnvironment("JOURNAL_STREAM",
                         std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino));
    tavik.SendToFile(STDERR_FILENO, journal.Path());
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, {"--config", settings.Path()}));
    auto written = [&] {
        std::ostringstream text;
        text << std::ifstream(journal.Path()).rdbuf();
        return text.str();
    };
    tavik.WaitFor(
        [&](const std::string&, const std::string&) {
            return written().find("Device can't open !") != std::string::npos;
        },
        3000);
    ASSERT_TRUE(tavik.Signal(SIGTERM));
    ASSERT_TRUE(tavik.WaitForExit(3000)) << "still running after SIGTERM";
    EXPECT_EQ(tavik.ExitCode(), 0);
    EXPECT_EQ(written(), "<4>tavik: " + settings.Path() +
                             ":3: [pages] 2 = speed: no such page (there are title, cpu-mem, "
                             "disk, network, temperature, uptime, clock, load, cpu-history, cpus, "
                             "filesystem, battery, processes, big-clock, gpu); "
                             "left out\n"
                             "<4>tavik: no FTDI chip found\n"
                             "<3>tavik: Device can't open !\n");
}

// --list-sensors lists this machine's sensors, a line each, by the names the
// readers list them by (their readings move between the two looks), and
// says so when there is none.
TEST(TavikWithoutChipTest, ListsTheTemperatureSensors) {
    tavik_test::CChildProcess tavik;
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, {"--list-sensors"}));
    ASSERT_TRUE(tavik.WaitForExit(3000));
    const std::vector<tavik::SensorReading> sensors = tavik::ReadTemperatureSensors();
    EXPECT_EQ(tavik.ExitCode(), sensors.empty() ? 1 : 0);
    EXPECT_EQ(tavik.Err(), sensors.empty() ? "tavik: no temperature sensor found\n" : "");
    const std::vector<std::string> lines = tavik.OutLines();
    ASSERT_EQ(lines.size(), sensors.size()) << tavik.Out();
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind(sensors[i].name + " ", 0), 0u) << lines[i];
}

}  // namespace
