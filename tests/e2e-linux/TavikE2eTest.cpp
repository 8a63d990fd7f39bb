// tavik end to end, the real program on emulated chips: libftdi1 and libusb
// are stood in for through LD_LIBRARY_PATH (fake-usb/), the program itself is
// the one that ships. Which chip --device, TAVIK_DEVICE or the default takes,
// what --list prints, what a person reads when no chip opens, and that every
// exit signal leaves the chip in its normal mode, back with its serial driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "tests/support/CaseName.h"

namespace {

using tavik_test::CaseName;
using tavik_test::CChildProcess;

constexpr int kTitleMs = 3000;
constexpr int kExitMs = 3000;
const char kTitle[] = "= Quillomarve = ";

// A user's bus: an Arduino's FT232R, a TTL-232R cable, and the panel's FT232R
// without a serial number. The emulated chips sit on buses 251 to 253, which
// no machine has, so that nothing in this machine's /sys (which the program
// reads) holds them.
const char kThreeChips[] =
    "bus=251,address=4,ports=1.4,serial=A50285BI,description=FT232R USB UART;"
    "bus=251,address=7,ports=2,product=0x6015,serial=DN01XYZ,description=TTL232R-3V3;"
    "bus=252,address=3,ports=1.1.2,description=FT232R USB UART";

// One chip as the emulated bus last wrote it.
struct ChipState {
    bool bOpen = false;
    int nBitMode = -1;
    std::string driver;
    int nOpens = -1;
    std::string row0;
    std::string row1;
    int nViolations = -1;  // what a real panel would not have accepted
};

class TavikOnFakeChipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "tavik-fake-usb-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
        m_statePath = (m_dir / "state").string();
    }
    void TearDown() override {
        std::error_code error;
        std::filesystem::remove_all(m_dir, error);
    }

    // The program on the emulated bus; TAVIK_DEVICE as given ("" : unset in effect).
    void Prepare(CChildProcess& child, const std::string& bus, const std::string& device = "") {
        child.SetEnvironment("LD_LIBRARY_PATH", TAVIK_FAKE_USB_DIR);
        child.SetEnvironment("TAVIK_FAKE_USB", bus);
        child.SetEnvironment("TAVIK_FAKE_USB_STATE", m_statePath);
        child.SetEnvironment("TAVIK_DEVICE", device);
    }

    std::map<std::string, ChipState> States() const {
        std::map<std::string, ChipState> states;
        std::ifstream in(m_statePath);
        const std::regex line(
            "^(\\S+) open=([01]) bitmode=([0-9]+) driver=(\\S+) opens=([0-9]+) "
            "row0=\\[(.*)\\] row1=\\[(.*)\\] violations=([0-9]+)$");
        for (std::string text; std::getline(in, text);) {
            std::smatch m;
            if (!std::regex_match(text, m, line)) continue;
            ChipState& s = states[m[1]];
            s.bOpen = m[2] == "1";
            s.nBitMode = std::stoi(m[3]);
            s.driver = m[4];
            s.nOpens = std::stoi(m[5]);
            s.row0 = m[6];
            s.row1 = m[7];
            s.nViolations = std::stoi(m[8]);
        }
        return states;
    }
    ChipState State(const std::string& chip) const {
        const std::map<std::string, ChipState> states = States();
        auto it = states.find(chip);
        return it == states.end() ? ChipState() : it->second;
    }

    // Waits, reading the child's output meanwhile, until chip shows the title page.
    bool WaitForTitle(CChildProcess& child, const std::string& chip) {
        return child.WaitFor(
            [&](const std::string&, const std::string&) { return State(chip).row0 == kTitle; },
            kTitleMs);
    }

    std::string Shown(const CChildProcess& child) const {
        std::ifstream in(m_statePath);
        std::stringstream state;
        state << in.rdbuf();
        return "--- stdout:\n" + child.Out() + "--- stderr:\n" + child.Err() + "--- chips:\n" +
               state.str();
    }

    // Ends the program with nSignal and checks it left as it should.
    void ExpectCleanEnd(CChildProcess& child, int nSignal = SIGTERM) {
        ASSERT_TRUE(child.Signal(nSignal));
        ASSERT_TRUE(child.WaitForExit(kExitMs)) << "still running\n" << Shown(child);
        EXPECT_TRUE(child.Exited()) << "ended by signal " << child.TermSignal() << "\n"
                                    << Shown(child);
        EXPECT_EQ(child.ExitCode(), 0) << Shown(child);
    }

    std::filesystem::path m_dir;
    std::string m_statePath;
};

// ---------------------------------------------------------------- signals

class TavikSignalTest : public TavikOnFakeChipsTest, public ::testing::WithParamInterface<int> {};

// Ctrl-C, kill, the session going away, Ctrl-\: each ends it the clean way.
TEST_P(TavikSignalTest, LeavesTheChipInItsNormalModeWithItsDriver) {
    CChildProcess tavik;
    Prepare(tavik, "bus=251,address=4,ports=1.4,serial=PANEL1");
    ASSERT_TRUE(tavik.Start(TAVIK_PATH));
    ASSERT_TRUE(WaitForTitle(tavik, "PANEL1")) << Shown(tavik);
    ChipState running = State("PANEL1");
    EXPECT_TRUE(running.bOpen);
    EXPECT_EQ(running.nBitMode, 1);
    EXPECT_EQ(running.driver, "detached");

    ExpectCleanEnd(tavik, GetParam());
    const ChipState after = State("PANEL1");
    EXPECT_FALSE(after.bOpen) << Shown(tavik);
    EXPECT_EQ(after.nBitMode, 0) << "bit-bang mode left";
    EXPECT_EQ(after.driver, "ftdi_sio") << "the chip back with its serial driver";
    EXPECT_EQ(after.row0, kTitle) << "ending does not clear the panel";
    EXPECT_EQ(after.nViolations, 0);
    EXPECT_EQ(tavik.Err(), "");
    EXPECT_EQ(tavik.Out(), "");
}

// The exit signals as fast as they can be sent, from when the page is up
// until the program has gone: those that come as the loop ends, or after it,
// must not end it by the signal instead (the default handlers back too soon).
TEST_F(TavikOnFakeChipsTest, ASignalAsTheLoopEndsDoesNotKillIt) {
    constexpr int kTries = 8;
    for (int nTry = 0; nTry < kTries; ++nTry) {
        SCOPED_TRACE("try " + std::to_string(nTry));
        // The last try's picture is not this one's.
        std::filesystem::remove(m_statePath);
        CChildProcess tavik;
        Prepare(tavik, "bus=251,address=4,ports=1.4,serial=PANEL1");
        ASSERT_TRUE(tavik.Start(TAVIK_PATH));
        ASSERT_TRUE(WaitForTitle(tavik, "PANEL1")) << Shown(tavik);
        ASSERT_TRUE(tavik.SignalUntilExit({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, kExitMs))
            << "still running\n"
            << Shown(tavik);
        ASSERT_TRUE(tavik.Exited()) << "ended by signal " << tavik.TermSignal() << "\n"
                                    << Shown(tavik);
        EXPECT_EQ(tavik.ExitCode(), 0) << Shown(tavik);
        EXPECT_EQ(State("PANEL1").nBitMode, 0) << "bit-bang mode left";
        EXPECT_EQ(tavik.Err(), "");
    }
}

INSTANTIATE_TEST_SUITE_P(ExitSignals, TavikSignalTest,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// ---------------------------------------------------------------- choosing the chip

struct ChoiceCase {
    const char* name;
    std::vector<std::string> args;
    const char* environment;  // TAVIK_DEVICE
    const char* chip;         // the one that shows the page
};

void PrintTo(const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class TavikChoiceTest : public TavikOnFakeChipsTest,
                        public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(TavikChoiceTest, DrivesTheChipNamedAndLeavesTheOthersAlone) {
    const ChoiceCase& c = GetParam();
    CChildProcess tavik;
    Prepare(tavik, kThreeChips, c.environment);
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, c.args));
    ASSERT_TRUE(WaitForTitle(tavik, c.chip)) << Shown(tavik);
    for (const auto& [name, state] : States()) {
        if (name == c.chip) continue;
        EXPECT_EQ(state.nOpens, 0) << name << " was touched\n" << Shown(tavik);
    }
    EXPECT_EQ(tavik.Err(), "");
    ExpectCleanEnd(tavik);
    EXPECT_EQ(State(c.chip).nBitMode, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TavikChoiceTest,
    ::testing::Values(
        ChoiceCase{"TheFirstByDefault", {}, "", "A50285BI"},
        ChoiceCase{"BySerial", {"--device", "DN01XYZ"}, "", "DN01XYZ"},
        ChoiceCase{"ByDescription", {"--device=TTL232R-3V3"}, "", "DN01XYZ"},
        ChoiceCase{"ByBusAndDevice", {"--device", "d:252/003"}, "", "252-1.1.2"},
        ChoiceCase{"ByPort", {"--device", "p:251-2"}, "", "DN01XYZ"},
        ChoiceCase{"ByIdsAndIndex", {"--device", "i:0x0403:0x6001:1"}, "", "252-1.1.2"},
        ChoiceCase{"ByIdsAndSerial", {"--device", "s:0x0403:0x6001:A50285BI"}, "", "A50285BI"},
        ChoiceCase{"FromTheEnvironment", {}, "p:252-1.1.2", "252-1.1.2"},
        ChoiceCase{
            "TheOptionOverTheEnvironment", {"--device", "DN01XYZ"}, "p:252-1.1.2", "DN01XYZ"},
        // Empty, as an empty TAVIK_DEVICE: the first chip, whatever the environment names.
        ChoiceCase{"AnEmptyOptionIsTheFirst", {"--device", ""}, "p:252-1.1.2", "A50285BI"},
        ChoiceCase{"ByTheShortOption", {"-d", "DN01XYZ"}, "", "DN01XYZ"},
        ChoiceCase{"ByAnAbbreviation", {"--dev=p:252-1.1.2"}, "", "252-1.1.2"}),
    CaseName<ChoiceCase>);

// No chip opens: the reason, then the program's own message, once each; it
// stays up and ends cleanly, having touched no chip.
struct RefusalCase {
    const char* name;
    const char* bus;
    std::vector<std::string> args;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TavikRefusalTest : public TavikOnFakeChipsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TavikRefusalTest, SaysWhyAndWaits) {
    const RefusalCase& c = GetParam();
    CChildProcess tavik;
    Prepare(tavik, c.bus);
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, c.args));
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    tavik.WaitFor([](const std::string&, const std::string&) { return false; }, 300);
    EXPECT_TRUE(tavik.StillRunning());
    EXPECT_EQ(tavik.Err(), std::string("tavik: ") + c.reason + "\ntavik: Device can't open !\n");
    for (const auto& [name, state] : States()) EXPECT_EQ(state.nOpens, 0) << name;
    ExpectCleanEnd(tavik);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, TavikRefusalTest,
    ::testing::Values(
        RefusalCase{"NoChip", "", {}, "no FTDI chip found"},
        RefusalCase{"NoSuchChip",
                    kThreeChips,
                    {"--device", "XYZ"},
                    "no FTDI chip matches 'XYZ' ('tavik --list' shows the 3 found)"},
        // Well formed, but no chip has these numbers: not found, not malformed.
        RefusalCase{"NoChipAtThatAddress",
                    kThreeChips,
                    {"--device", "d:999/999"},
                    "no FTDI chip matches 'd:999/999' ('tavik --list' shows the 3 found)"},
        RefusalCase{"NoPermission",
                    "bus=251,address=4,ports=1.4,serial=A1,access=denied",
                    {"--device", "p:251-1.4"},
                    "no permission to open the FTDI chip at 251-1.4 (/dev/bus/usb/251/004): the "
                    "udev rule 60-tavik.rules gives it to the plugdev group; see tavik(1)"},
        RefusalCase{"ClaimedElsewhere",
                    "bus=251,address=4,ports=1.4,serial=A1,access=busy",
                    {},
                    "the FTDI chip at 251-1.4 is in use: its driver or another program would not "
                    "let go of it"}),
    CaseName<RefusalCase>);

// ---------------------------------------------------------------- --list

struct ListCase {
    const char* name;
    const char* bus;
    std::vector<std::string> args;
    int nExitCode;
    std::vector<std::string> lines;
    const char* err;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class TavikListTest : public TavikOnFakeChipsTest,
                      public ::testing::WithParamInterface<ListCase> {};

TEST_P(TavikListTest, PrintsOneChipALine) {
    const ListCase& c = GetParam();
    CChildProcess tavik;
    Prepare(tavik, c.bus);
    ASSERT_TRUE(tavik.Start(TAVIK_PATH, c.args));
    ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << Shown(tavik);
    EXPECT_TRUE(tavik.Exited());
    EXPECT_EQ(tavik.ExitCode(), c.nExitCode) << Shown(tavik);
    EXPECT_EQ(tavik.OutLines(), c.lines);
    EXPECT_EQ(tavik.Err(), c.err);
    for (const auto& [name, state] : States()) EXPECT_EQ(state.nOpens, 0) << name;
}

// The emulated chips sit on buses no machine has: no driver holds them here.
INSTANTIATE_TEST_SUITE_P(
    Lists, TavikListTest,
    ::testing::Values(
        ListCase{"Every",
                 kThreeChips,
                 {"--list"},
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:251/004  p:251-1.4  no driver",
                  "1  DN01XYZ  \"TTL232R-3V3\"  d:251/007  p:251-2  no driver",
                  "2  -  \"FT232R USB UART\"  d:252/003  p:252-1.1.2  no driver"},
                 ""},
        ListCase{"ThoseTheDeviceNames",
                 kThreeChips,
                 {"--device", "FT232R USB UART", "--list"},
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:251/004  p:251-1.4  no driver",
                  "1  -  \"FT232R USB UART\"  d:252/003  p:252-1.1.2  no driver"},
                 ""},
        ListCase{
            "Unreadable",
            "bus=253,address=9,ports=2.1,product=0x6014,serial=H1,access=denied",
            {"--list"},
            0,
            {"0  ?  ?  d:253/009  p:253-2.1  no driver; no permission to read its strings (see "
             "the udev rule)"},
            ""},
        // A device's strings are its own to choose: still one chip a line.
        ListCase{"ControlCharactersInItsStrings",
                 "bus=251,address=4,ports=1.4,serial=A1\x1b[2J,description=FT232R\nUART",
                 {"--list"},
                 0,
                 {"0  A1\\x1b[2J  \"FT232R\\nUART\"  d:251/004  p:251-1.4  no driver"},
                 ""},
        ListCase{"None", "", {"--list"}, 1, {}, "tavik: no FTDI chip found\n"},
        ListCase{"NoneNamed",
                 kThreeChips,
                 {"--list", "--device", "d:9/9"},
                 1,
                 {},
                 "tavik: no FTDI chip matches 'd:9/9'\n"},
        ListCase{"NoneAtThatAddress",
                 kThreeChips,
                 {"--list", "--device", "d:999/999"},
                 1,
                 {},
                 "tavik: no FTDI chip matches 'd:999/999'\n"},
        // A newline in the DEVICE does not split the message.
        ListCase{"ANewlineInTheDevice",
                 kThreeChips,
                 {"--list", "--device", "FT232R\nUSB\x1b"},
                 1,
                 {},
                 "tavik: no FTDI chip matches 'FT232R\\nUSB\\x1b'\n"},
        ListCase{"ShortAndAbbreviatedOptions",
                 kThreeChips,
                 {"-l", "--dev", "TTL232R-3V3"},
                 0,
                 {"0  DN01XYZ  \"TTL232R-3V3\"  d:251/007  p:251-2  no driver"},
                 ""},
        ListCase{"AnEmptyDeviceListsThemAll",
                 kThreeChips,
                 {"--list", "--device="},
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:251/004  p:251-1.4  no driver",
                  "1  DN01XYZ  \"TTL232R-3V3\"  d:251/007  p:251-2  no driver",
                  "2  -  \"FT232R USB UART\"  d:252/003  p:252-1.1.2  no driver"},
                 ""}),
    CaseName<ListCase>);

TEST_F(TavikOnFakeChipsTest, AMalformedDeviceInTheEnvironmentIsACommandLineError) {
    const struct {
        const char* device;
        const char* shown;
    } cases[] = {{"d:1", "'d:1'"}, {"d:1\n", "'d:1\\n'"}};
    for (const auto& c : cases) {
        CChildProcess tavik;
        Prepare(tavik, kThreeChips, c.device);
        ASSERT_TRUE(tavik.Start(TAVIK_PATH));
        ASSERT_TRUE(tavik.WaitForExit(kExitMs));
        EXPECT_EQ(tavik.ExitCode(), 2);
        EXPECT_EQ(tavik.Err(), std::string("tavik: TAVIK_DEVICE: ") + c.shown +
                                   ": d: takes BUS/DEVICE, as in d:001/004\n"
                                   "Try 'tavik --help' for more information.\n");
    }
}

// Its messages on a pipe whose reader has gone (a journal restarted, a
// "| head" that has ended): it lives on, waiting for its panel, and still ends
// cleanly.
TEST_F(TavikOnFakeChipsTest, AReaderOfItsMessagesGoneAwayDoesNotEndIt) {
    CChildProcess tavik;
    Prepare(tavik, "");
    tavik.SendToClosedPipe(STDERR_FILENO);
    ASSERT_TRUE(tavik.Start(TAVIK_PATH));
    // "no FTDI chip found" and "Device can't open !" are written at once.
    tavik.WaitFor([](const std::string&, const std::string&) { return false; }, 1000);
    ASSERT_TRUE(tavik.StillRunning()) << "ended by signal " << tavik.TermSignal();
    ExpectCleanEnd(tavik);
}

// What a program prints and exits after, into a full disk: it says so and
// fails, rather than failing in silence or claiming success.
TEST_F(TavikOnFakeChipsTest, OutputIntoAFullDiskIsAnError) {
    const struct {
        const char* program;
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {TAVIK_PATH, "tavik", {"--help"}},     {TAVIK_PATH, "tavik", {"--version"}},
        {TAVIK_PATH, "tavik", {"--list"}},     {TAVIK_SIM_PATH, "tavik-sim", {"--help"}},
        {TAVIK_SIM_PATH, "tavik-sim", {"-V"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.args[0]);
        CChildProcess child;
        Prepare(child, kThreeChips);
        child.SendToFile(STDOUT_FILENO, "/dev/full");
        ASSERT_TRUE(child.Start(c.program, c.args));
        ASSERT_TRUE(child.WaitForExit(kExitMs));
        EXPECT_TRUE(child.Exited());
        EXPECT_EQ(child.ExitCode(), 1);
        EXPECT_EQ(child.Err(), std::string(c.name) + ": write error: No space left on device\n");
    }
}

}  // namespace
