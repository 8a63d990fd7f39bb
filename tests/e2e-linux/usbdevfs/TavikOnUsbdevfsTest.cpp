// tavik end to end on the real USB stack: the shipped program with the real
// libftdi1, libusb-1.0 and libudev, against FTDI chips emulated at the
// kernel's usbdevfs (UsbdevfsBench.h). What the panel shows is read from the
// emulated panel the pin bytes reached; what the chip was asked is read from
// its log. Which chip --device, TAVIK_DEVICE or the default takes, what
// --list prints, what a person reads when no chip opens, that every exit
// signal gives the chip back to its serial driver, and that a chip pulled out
// and plugged back is found again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/usbdevice_fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "UsbdevfsBench.h"
#include "tests/support/CaseName.h"

namespace {

using tavik_test::CaseName;
using tavik_test::CChildProcess;
using tavik_test::ChipDesc;
using tavik_test::CUsbdevfsBench;
using tavik_test::CUsbdevfsChip;
using tavik_test::Driver;
using tavik_test::NowMs;

constexpr int kTitleMs = 4000;
constexpr int kExitMs = 4000;
const char kTitle[] = "= Quillomarve = ";

// A user's bus: an FT232R made a serial port by ftdi_sio, an FT2232 that no
// driver has taken, and an FT232H without a serial number behind a hub.
ChipDesc Ft232r() {
    ChipDesc s;
    s.serial = "A50285BI";
    s.port = "1-1";
    s.nDevnum = 4;
    s.bSerialDriver = true;
    return s;
}

ChipDesc Ft2232() {
    ChipDesc s;
    s.nProduct = 0x6010;
    s.nBcdDevice = 0x0500;
    s.nInterfaces = 2;
    s.product = "Dual RS232";
    s.serial = "FTDUAL01";
    s.port = "1-2";
    s.nDevnum = 5;
    return s;
}

ChipDesc Ft232h() {
    ChipDesc s;
    s.nProduct = 0x6014;
    s.nBcdDevice = 0x0900;
    s.product = "Single RS232-HS";
    s.port = "1-3.2";
    s.nDevnum = 7;
    return s;
}

// A device's strings are its own to choose: an FT232R whose serial number
// clears a terminal and whose description breaks a line.
ChipDesc Ft232rWithControlCharacters() {
    ChipDesc s;
    s.serial = "A1\x1b[2J";
    s.product = "FT232R\nUART";
    s.port = "1-4";
    s.nDevnum = 8;
    return s;
}

// What a test plugs in.
enum class Bus { Empty, Users, ControlCharacters };

bool IsRoot() { return geteuid() == 0; }

// Whether a root here can give up overriding file modes (a container may not
// let it change its capability bounding set).
bool CanDropDacOverride() {
    if (!IsRoot()) return true;
    CChildProcess setpriv;
    if (!setpriv.Start("/usr/bin/setpriv",
                       {"--bounding-set=-dac_override,-dac_read_search", "/bin/true"})) {
        return false;
    }
    return setpriv.WaitForExit(5000) && setpriv.Exited() && setpriv.ExitCode() == 0;
}

class TavikOnUsbdevfsTest : public ::testing::Test {
protected:
    // The three chips, and the hub in front of the FT232H.
    void PlugUsersBus() {
        m_pR = &Plug(Ft232r());
        m_pDual = &Plug(Ft2232());
        m_bench.AddHub("1-3", 2);
        m_pH = &Plug(Ft232h());
    }

    void PlugBus(Bus bus) {
        if (bus == Bus::Users) PlugUsersBus();
        if (bus == Bus::ControlCharacters) Plug(Ft232rWithControlCharacters());
    }

    CUsbdevfsChip& Plug(const ChipDesc& desc) {
        m_plugged.push_back(&m_bench.Plug(desc));
        return *m_plugged.back();
    }

    void Start(CChildProcess& tavik, const std::vector<std::string>& args,
               const std::string& device = "", bool bWithoutDacOverride = false) {
        tavik.SetEnvironment("TAVIK_DEVICE", device);
        std::vector<std::string> all = args;
        std::string program = TAVIK_PATH;
        // Root opens any node; a root without the right to override modes
        // stands for the user whom the node's mode keeps out.
        if (bWithoutDacOverride && IsRoot()) {
            all.insert(all.begin(), {"--bounding-set=-dac_override,-dac_read_search",
                                     "--inh-caps=-dac_override,-dac_read_search", TAVIK_PATH});
            program = "/usr/bin/setpriv";
        }
        ASSERT_TRUE(tavik.Start(program, all));
    }

    static std::string Row(CUsbdevfsChip& chip, int nRow) {
        return chip.WithPanel([&](sim::CEmulatedPanel& p) { return p.RowPicture(nRow); });
    }

    bool WaitFor(CChildProcess& tavik, const std::function<bool()>& done, int nMs) {
        return tavik.WaitFor([&](const std::string&, const std::string&) { return done(); }, nMs);
    }

    bool WaitForTitle(CChildProcess& tavik, CUsbdevfsChip& chip, int nMs = kTitleMs) {
        return WaitFor(
            tavik, [&] { return Row(chip, 0) == kTitle; }, nMs);
    }

    void Pause(CChildProcess& tavik, int nMs) {
        tavik.WaitFor([](const std::string&, const std::string&) { return false; }, nMs);
    }

    std::string Shown(const CChildProcess& tavik) const {
        std::string text = "--- stdout:\n" + tavik.Out() + "--- stderr:\n" + tavik.Err();
        for (CUsbdevfsChip* pChip : m_plugged) {
            text += "--- " + pChip->Desc().port + ":";
            const std::vector<std::string> log = pChip->Log();
            // The last lines say what went wrong.
            for (size_t i = log.size() > 40 ? log.size() - 40 : 0; i < log.size(); ++i) {
                text += " " + log[i] + ";";
            }
            text += "\n   panel: " + Row(*pChip, 0) + " | " + Row(*pChip, 1) + "\n";
        }
        for (const std::string& line : m_bench.Unexpected())
            text += "--- unexpected: " + line + "\n";
        return text;
    }

    static int Count(const std::vector<std::string>& log, const std::string& line) {
        return static_cast<int>(std::count(log.begin(), log.end(), line));
    }

    void ExpectCleanEnd(CChildProcess& tavik, int nSignal = SIGTERM) {
        ASSERT_TRUE(tavik.Signal(nSignal));
        ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << "still running\n" << Shown(tavik);
        EXPECT_TRUE(tavik.Exited()) << "ended by signal " << tavik.TermSignal() << "\n"
                                    << Shown(tavik);
        EXPECT_EQ(tavik.ExitCode(), 0) << Shown(tavik);
    }

    void ExpectNoViolations(CUsbdevfsChip& chip) {
        const std::vector<std::string> violations =
            chip.WithPanel([](sim::CEmulatedPanel& p) { return p.Violations(); });
        EXPECT_TRUE(violations.empty()) << violations.front();
    }

    void TearDown() override {
        EXPECT_EQ(m_bench.Unexpected(), std::vector<std::string>{})
            << "the chips were asked what they do not know";
    }

    CUsbdevfsBench m_bench;
    std::vector<CUsbdevfsChip*> m_plugged;  // every chip, in the order plugged
    CUsbdevfsChip* m_pR = nullptr;
    CUsbdevfsChip* m_pDual = nullptr;
    CUsbdevfsChip* m_pH = nullptr;
};

// ---------------------------------------------------------------- --list

struct ListCase {
    const char* name;
    Bus bus;
    std::vector<std::string> args;
    bool bUnreadable;  // the FT232R's node cannot be opened
    int nExitCode;
    std::vector<std::string> lines;  // in the order libusb lists the chips
    const char* err;
};

void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class TavikListTest : public TavikOnUsbdevfsTest, public ::testing::WithParamInterface<ListCase> {};

// One chip a line, numbered as FT_Open numbers them; listing touches no
// driver and sends no pin byte.
TEST_P(TavikListTest, PrintsOneChipALine) {
    const ListCase& c = GetParam();
    if (c.bUnreadable && !CanDropDacOverride()) {
        GTEST_SKIP() << "root here cannot give up CAP_DAC_OVERRIDE";
    }
    PlugBus(c.bus);
    if (c.bUnreadable) m_bench.SetNodeMode(*m_pR, 0);
    CChildProcess tavik;
    Start(tavik, c.args, "", c.bUnreadable);
    ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << Shown(tavik);
    EXPECT_TRUE(tavik.Exited());
    EXPECT_EQ(tavik.ExitCode(), c.nExitCode) << Shown(tavik);
    EXPECT_EQ(tavik.OutLines(), c.lines);
    EXPECT_EQ(tavik.Err(), c.err);
    for (CUsbdevfsChip* pChip : m_plugged) {
        EXPECT_EQ(Count(pChip->Log(), "disconnect-claim 0"), 0) << pChip->Desc().port;
        EXPECT_EQ(pChip->PinBytes(), 0u);
    }
    if (m_pR) {
        EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    }
}

// In bus order, whatever order libusb lists them in (the last found first).
INSTANTIATE_TEST_SUITE_P(
    Lists, TavikListTest,
    ::testing::Values(
        ListCase{"Every",
                 Bus::Users,
                 {"--list"},
                 false,
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1  ttyUSB0 (ftdi_sio)",
                  "1  FTDUAL01  \"Dual RS232\"  d:001/005  p:1-2  no driver",
                  "2  -  \"Single RS232-HS\"  d:001/007  p:1-3.2  no driver"},
                 ""},
        ListCase{"ThoseTheDeviceNames",
                 Bus::Users,
                 {"--device", "i:0x0403:0x6001", "--list"},
                 false,
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1  ttyUSB0 (ftdi_sio)"},
                 ""},
        ListCase{"Unreadable",
                 Bus::Users,
                 {"--list", "--device", "p:1-1"},
                 true,
                 0,
                 {"0  ?  ?  d:001/004  p:1-1  ttyUSB0 (ftdi_sio); no permission to read its "
                  "strings (see the udev rule)"},
                 ""},
        // Still one chip a line, and nothing a terminal would act on.
        ListCase{"ControlCharactersInItsStrings",
                 Bus::ControlCharacters,
                 {"--list"},
                 false,
                 0,
                 {"0  A1\\x1b[2J  \"FT232R\\nUART\"  d:001/008  p:1-4  no driver"},
                 ""},
        ListCase{"None", Bus::Empty, {"--list"}, false, 1, {}, "tavik: no FTDI chip found\n"},
        ListCase{"NoneNamed",
                 Bus::Users,
                 {"--list", "--device", "d:9/9"},
                 false,
                 1,
                 {},
                 "tavik: no FTDI chip matches 'd:9/9'\n"},
        // Well formed, but no chip has these numbers: not found, not malformed.
        ListCase{"NoneAtThatAddress",
                 Bus::Users,
                 {"--list", "--device", "d:999/999"},
                 false,
                 1,
                 {},
                 "tavik: no FTDI chip matches 'd:999/999'\n"},
        // A newline in the DEVICE does not split the message.
        ListCase{"ANewlineInTheDevice",
                 Bus::Users,
                 {"--list", "--device", "FT232R\nUSB\x1b"},
                 false,
                 1,
                 {},
                 "tavik: no FTDI chip matches 'FT232R\\nUSB\\x1b'\n"},
        ListCase{"ShortAndAbbreviatedOptions",
                 Bus::Users,
                 {"-l", "--dev", "Dual RS232"},
                 false,
                 0,
                 {"0  FTDUAL01  \"Dual RS232\"  d:001/005  p:1-2  no driver"},
                 ""},
        ListCase{"AnEmptyDeviceListsThemAll",
                 Bus::Users,
                 {"--list", "--device="},
                 false,
                 0,
                 {"0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1  ttyUSB0 (ftdi_sio)",
                  "1  FTDUAL01  \"Dual RS232\"  d:001/005  p:1-2  no driver",
                  "2  -  \"Single RS232-HS\"  d:001/007  p:1-3.2  no driver"},
                 ""}),
    CaseName<ListCase>);

// The list into a full disk: it says so and fails, rather than failing in
// silence or claiming success.
TEST_F(TavikOnUsbdevfsTest, AListIntoAFullDiskIsAnError) {
    PlugUsersBus();
    CChildProcess tavik;
    tavik.SendToFile(STDOUT_FILENO, "/dev/full");
    Start(tavik, {"--list"});
    ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << Shown(tavik);
    EXPECT_TRUE(tavik.Exited());
    EXPECT_EQ(tavik.ExitCode(), 1);
    EXPECT_EQ(tavik.Err(), "tavik: write error: No space left on device\n");
}

// A chip that a running tavik has is listed as claimed, and in use.
TEST_F(TavikOnUsbdevfsTest, ListShowsAChipClaimedThroughLibusbAsInUse) {
    PlugUsersBus();
    CChildProcess running;
    Start(running, {"--device", "p:1-1"});
    ASSERT_TRUE(WaitForTitle(running, *m_pR)) << Shown(running);
    CChildProcess tavik;
    Start(tavik, {"--list", "--device", "p:1-1"});
    ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << Shown(tavik);
    EXPECT_EQ(tavik.OutLines(),
              std::vector<std::string>{"0  A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1  "
                                       "claimed through libusb, in use"});
    ExpectCleanEnd(running);
}

// ---------------------------------------------------------------- choosing and drawing

struct OpenCase {
    const char* name;
    std::vector<std::string> args;
    const char* environment;         // TAVIK_DEVICE
    int nChip;                       // 0 the FT232R, 1 the FT2232's port A, 2 the FT232H
    const char* settings = nullptr;  // the --config file's text; none when null
};

void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class TavikOpenTest : public TavikOnUsbdevfsTest, public ::testing::WithParamInterface<OpenCase> {};

// The chip named shows the title page, then the CPU page once key 0 is
// pressed; the others are not claimed.
TEST_P(TavikOpenTest, DrawsTheTitleThenTheCpuPageOnAKey) {
    const OpenCase& c = GetParam();
    PlugUsersBus();
    CUsbdevfsChip& chip =
        *std::vector<CUsbdevfsChip*>{m_pR, m_pDual, m_pH}[static_cast<size_t>(c.nChip)];
    CChildProcess tavik;
    std::vector<std::string> args = c.args;
    if (c.settings) {
        const std::string path = ::testing::TempDir() + "tavik-usbdevfs-" + c.name + ".conf";
        std::ofstream(path) << c.settings;
        args.insert(args.end(), {"--config", path});
    }
    Start(tavik, args, c.environment);
    ASSERT_TRUE(WaitForTitle(tavik, chip)) << Shown(tavik);
    EXPECT_EQ(chip.InterfaceDriver(0), Driver::Usbfs);
    // The rate it was given decides how fast the pins change: 38400 baud.
    EXPECT_EQ(chip.WithPanel([](sim::CEmulatedPanel& p) { return p.BaudRate(); }), 38400u);

    chip.WithPanel([](sim::CEmulatedPanel& p) {
        p.PressKey(0);
        return 0;
    });
    // "CPU: 12% " and seven bar cells, "MEM:" and the memory used.
    const std::regex cpuRow("CPU:[ 0-9]{3}% (\\{[0-5]\\}){7}");
    const std::regex memoryRow("MEM:[ 0-9.]{3}[MGT] (\\{[0-5]\\}){7}");
    ASSERT_TRUE(WaitFor(
        tavik,
        [&] {
            return std::regex_match(Row(chip, 0), cpuRow) &&
                   std::regex_match(Row(chip, 1), memoryRow);
        },
        2000))
        << Shown(tavik);
    chip.WithPanel([](sim::CEmulatedPanel& p) {
        p.ReleaseKey(0);
        return 0;
    });

    for (CUsbdevfsChip* pOther : {m_pR, m_pDual, m_pH}) {
        if (pOther == &chip) continue;
        EXPECT_EQ(Count(pOther->Log(), "disconnect-claim 0"), 0) << pOther->Desc().port;
        EXPECT_EQ(pOther->PinBytes(), 0u);
    }
    EXPECT_EQ(tavik.Err(), "");
    ExpectCleanEnd(tavik);
    ExpectNoViolations(chip);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TavikOpenTest,
    ::testing::Values(
        OpenCase{"TheFirstListedByDefault", {}, "", 0},
        OpenCase{"ByBusAndDevice", {"--device", "d:001/004"}, "", 0},
        OpenCase{"ByPortBehindAHub", {"--device", "p:1-3.2"}, "", 2},
        OpenCase{"BySerial", {"--device", "FTDUAL01"}, "", 1},
        OpenCase{"ByDescription", {"--device=FT232R USB UART"}, "", 0},
        OpenCase{"ByIds", {"--device", "i:0x0403:0x6014"}, "", 2},
        OpenCase{"ByIdsAndIndex", {"--device", "i:0x0403:0x6010:0"}, "", 1},
        OpenCase{"ByIdsAndSerial", {"--device", "s:0x0403:0x6001:A50285BI"}, "", 0},
        OpenCase{"FromTheEnvironment", {}, "p:1-2", 1},
        OpenCase{"TheOptionOverTheEnvironment", {"--device", "Single RS232-HS"}, "p:1-2", 2},
        // Empty, as an empty TAVIK_DEVICE: the first chip, whatever the environment names.
        OpenCase{"AnEmptyOptionIsTheFirst", {"--device", ""}, "p:1-2", 0},
        OpenCase{"ByTheShortOption", {"-d", "FTDUAL01"}, "", 1},
        OpenCase{"ByAnAbbreviation", {"--dev=p:1-3.2"}, "", 2},
        // The settings' [panel] device, below --device and TAVIK_DEVICE.
        OpenCase{"FromTheSettings", {}, "", 1, "[panel]\ndevice = FTDUAL01\n"},
        OpenCase{"ByNumberFromTheSettings", {}, "", 2, "[panel]\ndevice = 2\n"},
        OpenCase{"ByPortFromTheSettings", {}, "", 2, "[panel]\ndevice = p:1-3.2\n"},
        OpenCase{"TheEnvironmentOverTheSettings", {}, "p:1-3.2", 2, "[panel]\ndevice = FTDUAL01\n"},
        OpenCase{"TheOptionOverTheSettings",
                 {"--device", "A50285BI"},
                 "",
                 0,
                 "[panel]\ndevice = FTDUAL01\n"}),
    CaseName<OpenCase>);

// ---------------------------------------------------------------- ending

class TavikSignalTest : public TavikOnUsbdevfsTest, public ::testing::WithParamInterface<int> {};

// Ctrl-C, kill, the session going away, Ctrl-\\: bit-bang mode left, the
// interface released and ftdi_sio bound again, in that order.
TEST_P(TavikSignalTest, GivesTheChipBackToItsSerialDriver) {
    PlugUsersBus();
    CChildProcess tavik;
    Start(tavik, {"--device", "A50285BI"});
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR)) << Shown(tavik);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Usbfs);
    EXPECT_FALSE(m_bench.HasNode("/dev/ttyUSB0")) << "the serial port goes while the panel is open";
    ExpectCleanEnd(tavik, GetParam());
    EXPECT_TRUE(m_bench.HasNode("/dev/ttyUSB0"));
    EXPECT_EQ(tavik.Err(), "");
    EXPECT_EQ(tavik.Out(), "");

    const std::vector<std::string> log = m_pR->Log();
    const auto at = [&](const std::string& line) {
        return std::find(log.rbegin(), log.rend(), line).base() - log.begin();
    };
    EXPECT_GT(at("bitmode 00 0"), 0) << Shown(tavik);
    EXPECT_LT(at("bitmode 00 0"), at("release 0")) << Shown(tavik);
    EXPECT_LT(at("release 0"), at("connect 0")) << Shown(tavik);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    EXPECT_FALSE(m_pR->PanelOpen());
    EXPECT_EQ(m_pR->WithPanel([](sim::CEmulatedPanel& p) { return p.BitMode(); }), 0);
    EXPECT_EQ(Row(*m_pR, 0), kTitle) << "ending leaves the panel as it was";
    ExpectNoViolations(*m_pR);
}

// The exit signals as fast as they can be sent, from when the page is up
// until the program has gone: those that come as the loop ends, or after it,
// must not end it by the signal instead (the default handlers back too soon).
TEST_F(TavikOnUsbdevfsTest, ASignalAsTheLoopEndsDoesNotKillIt) {
    PlugUsersBus();
    constexpr int kTries = 8;
    for (int nTry = 0; nTry < kTries; ++nTry) {
        SCOPED_TRACE("try " + std::to_string(nTry));
        // Out and in again, so that the last try's picture is not this one's.
        if (nTry > 0) {
            m_bench.Unplug(*m_pR);
            m_bench.Replug(*m_pR, 10 + nTry);
        }
        CChildProcess tavik;
        Start(tavik, {"--device", "A50285BI"});
        ASSERT_TRUE(WaitForTitle(tavik, *m_pR)) << Shown(tavik);
        ASSERT_TRUE(tavik.SignalUntilExit({SIGINT, SIGTERM, SIGHUP, SIGQUIT}, kExitMs))
            << "still running\n"
            << Shown(tavik);
        ASSERT_TRUE(tavik.Exited()) << "ended by signal " << tavik.TermSignal() << "\n"
                                    << Shown(tavik);
        EXPECT_EQ(tavik.ExitCode(), 0) << Shown(tavik);
        EXPECT_EQ(m_pR->WithPanel([](sim::CEmulatedPanel& p) { return p.BitMode(); }), 0)
            << "bit-bang mode left\n"
            << Shown(tavik);
        EXPECT_FALSE(m_pR->PanelOpen());
        EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial) << Shown(tavik);
        EXPECT_EQ(tavik.Err(), "");
        ExpectNoViolations(*m_pR);
    }
}

// SIGHUP, as systemctl reload sends it: the settings file read again, the
// pages it now lists drawn at once, and the panel kept all along.
TEST_F(TavikOnUsbdevfsTest, SighupReadsTheSettingsAgainAndKeepsThePanel) {
    PlugUsersBus();
    const std::string path = ::testing::TempDir() + "tavik-usbdevfs-reload.conf";
    std::ofstream(path) << "[pages]\n1 = title\n2 = disk\n";
    CChildProcess tavik;
    Start(tavik, {"--device", "A50285BI", "--config", path});
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR)) << Shown(tavik);
    std::ofstream(path) << "[pages]\n1 = load\n";
    ASSERT_TRUE(tavik.Signal(SIGHUP));
    EXPECT_TRUE(WaitFor(
        tavik, [&] { return Row(*m_pR, 0) == "    1m   5m  15m"; }, 2000))
        << Shown(tavik);
    EXPECT_TRUE(tavik.StillRunning());
    EXPECT_TRUE(m_pR->PanelOpen());
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Usbfs) << "the chip kept";
    ExpectCleanEnd(tavik);
    EXPECT_EQ(tavik.Err(), "");
    ExpectNoViolations(*m_pR);
    std::remove(path.c_str());
}

// (SIGHUP reads the settings again, above.)
INSTANTIATE_TEST_SUITE_P(ExitSignals, TavikSignalTest, ::testing::Values(SIGINT, SIGTERM, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(sigabbrev_np(param.param));
                         });

// ---------------------------------------------------------------- unplug and replug

// Unplugged mid-run and plugged back under a new device number: the page is
// back within 2 s of the "add", and meanwhile the program looked for its chip
// about once a second, as the FT2232's strings being read each time tell.
TEST_F(TavikOnUsbdevfsTest, AChipPluggedBackAtANewAddressShowsThePageAgain) {
    PlugUsersBus();
    CChildProcess tavik;
    Start(tavik, {"--device", "A50285BI"});
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR)) << Shown(tavik);
    Pause(tavik, 500);

    m_bench.Unplug(*m_pR);
    const int nDualOpensBefore = m_pDual->Opens();
    const long long unpluggedAt = NowMs();
    Pause(tavik, 3500);
    const int nTries = m_pDual->Opens() - nDualOpensBefore;
    const double dSeconds = static_cast<double>(NowMs() - unpluggedAt) / 1000.0;
    EXPECT_GE(nTries, 2) << "it kept looking\n" << Shown(tavik);
    EXPECT_LE(nTries, static_cast<int>(dSeconds) + 2) << "about one try a second\n" << Shown(tavik);

    const std::vector<std::string> log = m_pR->Log();
    EXPECT_TRUE(std::any_of(
        log.begin(), log.end(),
        [](const std::string& line) { return line.find("after unplug") != std::string::npos; }))
        << "the program heard of it from a failing URB too\n"
        << Shown(tavik);

    m_bench.Replug(*m_pR, 9);
    const long long pluggedAt = NowMs();
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR, 2000)) << Shown(tavik);
    EXPECT_LT(NowMs() - pluggedAt, 2000);
    EXPECT_EQ(m_pR->DevNode(), "/dev/bus/usb/001/009");
    EXPECT_TRUE(tavik.StillRunning());
    ExpectCleanEnd(tavik);
    ExpectNoViolations(*m_pR);
}

// The service's way: with TAVIK_WAIT_FOR_DEVICE and no DEVICE named, no chip
// is taken, since each may be someone's serial cable: it says once how to name
// one and touches none (through the slow retry's time and a reload of
// settings that name none); a reload of settings that name the panel ends the
// wait, and the panel is driven. Named from the start, it is driven at once.
TEST_F(TavikOnUsbdevfsTest, TheServiceTakesOnlyAChipItWasGiven) {
    PlugUsersBus();
    unsetenv("TAVIK_DEVICE");
    char szConfig[] = "/tmp/tavik-wait-XXXXXX";
    const int fd = mkstemp(szConfig);
    ASSERT_GE(fd, 0);
    close(fd);
    std::ofstream(szConfig) << "[pages]\n1 = title\n2 = cpu-mem\n";
    CChildProcess waiting;
    waiting.SetEnvironment("TAVIK_WAIT_FOR_DEVICE", "1");
    ASSERT_TRUE(waiting.Start(TAVIK_PATH, {"--config", szConfig}));
    ASSERT_TRUE(waiting.WaitForError("'systemctl reload tavik'\n", kTitleMs)) << Shown(waiting);
    Pause(waiting, 2000);
    ASSERT_TRUE(waiting.Signal(SIGHUP));
    Pause(waiting, 300);
    EXPECT_TRUE(waiting.StillRunning()) << Shown(waiting);
    for (CUsbdevfsChip* pChip : m_plugged) EXPECT_EQ(pChip->Opens(), 0) << pChip->Desc().port;
    EXPECT_EQ(waiting.Err().find("tavik: no panel named"), 0u) << Shown(waiting);
    EXPECT_EQ(waiting.Err().find('\n'), waiting.Err().size() - 1) << "said once, on one line";
    EXPECT_NE(waiting.Err().find("tavik --list"), std::string::npos);
    EXPECT_NE(waiting.Err().find("/etc/default/tavik"), std::string::npos);
    std::ofstream(szConfig) << "[pages]\n1 = title\n2 = cpu-mem\n[panel]\ndevice = p:1-1\n";
    ASSERT_TRUE(waiting.Signal(SIGHUP));
    ASSERT_TRUE(WaitForTitle(waiting, *m_pR)) << Shown(waiting);
    ExpectCleanEnd(waiting);
    unlink(szConfig);

    CChildProcess named;
    named.SetEnvironment("TAVIK_WAIT_FOR_DEVICE", "1");
    named.SetEnvironment("TAVIK_DEVICE", "A50285BI");
    const int nOpensBefore = m_pR->Opens();
    ASSERT_TRUE(named.Start(TAVIK_PATH));
    // The panel still shows the title the first one drew: this one's own open first.
    ASSERT_TRUE(WaitFor(
        named, [&] { return m_pR->Opens() > nOpensBefore && m_pR->PanelOpen(); }, kTitleMs))
        << Shown(named);
    ASSERT_TRUE(WaitForTitle(named, *m_pR)) << Shown(named);
    // The others' strings were read to find it, but neither was claimed.
    for (CUsbdevfsChip* pChip : {m_pDual, m_pH})
        EXPECT_EQ(Count(pChip->Log(), "disconnect-claim 0"), 0) << pChip->Desc().port;
    ExpectCleanEnd(named);
    ExpectNoViolations(*m_pR);
}

// ---------------------------------------------------------------- refusals

struct RefusalCase {
    const char* name;
    Bus bus;
    std::vector<std::string> args;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class TavikRefusalTest : public TavikOnUsbdevfsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// No chip opens: the reason, then the program's own message, once each; it
// stays up, claims nothing and ends cleanly.
TEST_P(TavikRefusalTest, SaysWhyAndWaits) {
    const RefusalCase& c = GetParam();
    PlugBus(c.bus);
    CChildProcess tavik;
    Start(tavik, c.args);
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    Pause(tavik, 300);
    EXPECT_TRUE(tavik.StillRunning());
    EXPECT_EQ(tavik.Err(), std::string("tavik: ") + c.reason + "\ntavik: Device can't open !\n");
    for (CUsbdevfsChip* pChip : m_plugged) {
        EXPECT_EQ(Count(pChip->Log(), "disconnect-claim 0"), 0) << pChip->Desc().port;
    }
    ExpectCleanEnd(tavik);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, TavikRefusalTest,
    ::testing::Values(RefusalCase{"NoChip", Bus::Empty, {}, "no FTDI chip found"},
                      RefusalCase{"NoSuchChip",
                                  Bus::Users,
                                  {"--device", "XYZ"},
                                  "no FTDI chip matches 'XYZ' ('tavik --list' shows the 3 found)"},
                      // Well formed, but no chip has these numbers: not found, not malformed.
                      RefusalCase{
                          "NoChipAtThatAddress",
                          Bus::Users,
                          {"--device", "d:999/999"},
                          "no FTDI chip matches 'd:999/999' ('tavik --list' shows the 3 found)"}),
    CaseName<RefusalCase>);

// A second tavik for the same chip finds it claimed by the first and leaves
// it to it.
TEST_F(TavikOnUsbdevfsTest, AChipAnotherTavikHasIsInUse) {
    PlugUsersBus();
    CChildProcess first;
    Start(first, {"--device", "p:1-1"});
    ASSERT_TRUE(WaitForTitle(first, *m_pR)) << Shown(first);
    const int nClaims = Count(m_pR->Log(), "disconnect-claim 0");
    CChildProcess second;
    Start(second, {"--device", "p:1-1"});
    ASSERT_TRUE(second.WaitForError("Device can't open !\n", kTitleMs)) << Shown(second);
    EXPECT_EQ(second.Err(),
              "tavik: the FTDI chip at 1-1 is in use: another program has claimed it through "
              "libusb\ntavik: Device can't open !\n");
    EXPECT_EQ(Count(m_pR->Log(), "disconnect-claim 0"), nClaims);
    ExpectCleanEnd(second);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Usbfs) << "the first keeps it";
    ExpectCleanEnd(first);
}

// No chip opens: the reason and "Device can't open !", once each; no pin byte
// reaches the chip; it stays up and tries again.
TEST_F(TavikOnUsbdevfsTest, ASerialDriverThatWillNotLetGoLeavesTheChipInUse) {
    PlugUsersBus();
    m_pR->SetDriverRefusesRelease(true);
    CChildProcess tavik;
    Start(tavik, {"--device", "p:1-1"});
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    ASSERT_TRUE(WaitFor(
        tavik, [&] { return m_pR->DisconnectClaims() >= 2; }, 3000))
        << "tried again\n"
        << Shown(tavik);
    EXPECT_EQ(tavik.Err(),
              "tavik: the FTDI chip at 1-1 is in use: its driver or another program would not "
              "let go of it\ntavik: Device can't open !\n");
    EXPECT_EQ(m_pR->PinBytes(), 0u);
    EXPECT_EQ(Count(m_pR->Log(), "bitmode ff 1"), 0);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    ExpectCleanEnd(tavik);
}

TEST_F(TavikOnUsbdevfsTest, ANodeThatCannotBeOpenedSaysNoPermission) {
    if (!CanDropDacOverride()) GTEST_SKIP() << "root here cannot give up CAP_DAC_OVERRIDE";
    PlugUsersBus();
    m_bench.SetNodeMode(*m_pR, 0);
    CChildProcess tavik;
    Start(tavik, {"--device", "d:001/004"}, "", true);
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    Pause(tavik, 300);
    EXPECT_TRUE(tavik.StillRunning());
    EXPECT_EQ(tavik.Err(),
              "tavik: no permission to open the FTDI chip at 1-1 (/dev/bus/usb/001/004): the "
              "udev rule 60-tavik.rules gives it to the tavik group; see tavik(1)\n"
              "tavik: Device can't open !\n");
    EXPECT_EQ(Count(m_pR->Log(), "disconnect-claim 0"), 0) << Shown(tavik);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    ExpectCleanEnd(tavik);
}

// A terminal program has the serial port (and locks it, as picocom and
// pyserial's exclusive mode do): the chip is left to it, ftdi_sio and all.
TEST_F(TavikOnUsbdevfsTest, ASerialPortHeldElsewhereIsLeftAlone) {
    PlugUsersBus();
    CChildProcess holder;
    ASSERT_TRUE(holder.Start("/usr/bin/flock", {"/dev/ttyUSB0", "sleep", "30"}));
    CChildProcess tavik;
    // Until the holder has its lock, the port is free.
    Pause(tavik, 300);
    Start(tavik, {"--device", "p:1-1"});
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    EXPECT_TRUE(std::regex_match(
        tavik.Err(), std::regex("tavik: the FTDI chip at 1-1 is in use: /dev/ttyUSB0 is locked by "
                                "flock \\(process [0-9]+\\)\ntavik: Device can't open !\n")))
        << tavik.Err();
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    EXPECT_EQ(m_pR->Opens(), 0) << "not even opened";
    ExpectCleanEnd(tavik);
    holder.Signal(SIGTERM);
}

// ---------------------------------------------------------------- the chip itself

// This process runs under the preload too: it talks to a node as libusb does.
class UsbdevfsNodeTest : public TavikOnUsbdevfsTest {
protected:
    void SetUp() override {
        m_pR = &Plug(Ft232r());
        m_fd = open(m_pR->DevNode().c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_fd, 0) << m_pR->DevNode();
    }
    void TearDown() override {
        if (m_fd >= 0) close(m_fd);
        TavikOnUsbdevfsTest::TearDown();
    }
    // Submits a control URB of nBuffer bytes (setup included) and reaps it.
    int Control(uint8_t nType, uint8_t nRequest, uint16_t wValue, uint16_t wLength,
                std::vector<uint8_t>& buffer, usbdevfs_urb& urb) {
        buffer[0] = nType;
        buffer[1] = nRequest;
        buffer[2] = static_cast<uint8_t>(wValue & 0xFF);
        buffer[3] = static_cast<uint8_t>(wValue >> 8);
        buffer[4] = 1;  // port A
        buffer[5] = 0;
        buffer[6] = static_cast<uint8_t>(wLength & 0xFF);
        buffer[7] = static_cast<uint8_t>(wLength >> 8);
        urb = usbdevfs_urb{};
        urb.type = USBDEVFS_URB_TYPE_CONTROL;
        urb.buffer = buffer.data();
        urb.buffer_length = static_cast<int>(buffer.size());
        if (ioctl(m_fd, USBDEVFS_SUBMITURB, &urb) != 0) return -errno;
        void* pReaped = nullptr;
        if (ioctl(m_fd, USBDEVFS_REAPURBNDELAY, &pReaped) != 0) return -errno;
        return pReaped == &urb ? 0 : -EFAULT;
    }

    int m_fd = -1;
};

// A control URB asking for more than its buffer holds is refused, and nothing
// is written past the buffer.
TEST_F(UsbdevfsNodeTest, AControlUrbLongerThanItsBufferIsRefused) {
    std::vector<uint8_t> buffer(8 + 16, 0xAA);
    usbdevfs_urb urb{};
    EXPECT_EQ(Control(0x80, 0x06, 0x0302, 255, buffer, urb), -EINVAL);
    EXPECT_EQ(std::count(buffer.begin() + 8, buffer.end(), 0xAA), 16);
    // Within its buffer, the product string comes back cut to the room there is.
    EXPECT_EQ(Control(0x80, 0x06, 0x0302, 16, buffer, urb), 0);
    EXPECT_EQ(urb.status, 0);
    EXPECT_EQ(urb.actual_length, 16);
    EXPECT_EQ(buffer[8 + 1], 3) << "a string descriptor";
    EXPECT_EQ(buffer[8 + 2], 'F');
}

// What the chip does not know: a vendor request stalls, an ioctl is ENOTTY,
// and both are noted, so that a newer libusb or libftdi shows up at once.
TEST_F(UsbdevfsNodeTest, WhatTheChipDoesNotKnowIsRefusedAndNoted) {
    std::vector<uint8_t> buffer(8 + 2, 0);
    usbdevfs_urb urb{};
    EXPECT_EQ(Control(0xC0, 0x90, 0, 2, buffer, urb), 0);  // EEPROM read
    EXPECT_EQ(urb.status, -EPIPE);
    usbdevfs_connectinfo info{};
    EXPECT_EQ(ioctl(m_fd, USBDEVFS_CONNECTINFO, &info), -1);
    EXPECT_EQ(errno, ENOTTY);
    const std::vector<std::string> noted = m_bench.TakeUnexpected();
    ASSERT_EQ(noted.size(), 2u);
    EXPECT_NE(noted[0].find("vendor request 90"), std::string::npos) << noted[0];
    EXPECT_NE(noted[1].find("not served"), std::string::npos) << noted[1];
}

TEST_F(TavikOnUsbdevfsTest, AMalformedDeviceInTheEnvironmentIsACommandLineError) {
    PlugUsersBus();
    const struct {
        const char* device;
        const char* shown;
    } cases[] = {{"d:1", "'d:1'"}, {"d:1\n", "'d:1\\n'"}};
    for (const auto& c : cases) {
        CChildProcess tavik;
        Start(tavik, {}, c.device);
        ASSERT_TRUE(tavik.WaitForExit(kExitMs));
        EXPECT_EQ(tavik.ExitCode(), 2);
        EXPECT_EQ(tavik.Err(), std::string("tavik: TAVIK_DEVICE: ") + c.shown +
                                   ": d: takes BUS/DEVICE, as in d:001/004\n"
                                   "Try 'tavik --help' for more information.\n");
    }
    for (CUsbdevfsChip* pChip : m_plugged) EXPECT_EQ(pChip->Opens(), 0) << pChip->Desc().port;
}

// Its messages on a pipe whose reader has gone (a journal restarted, a
// "| head" that has ended): it lives on, waiting for its panel, and still ends
// cleanly.
TEST_F(TavikOnUsbdevfsTest, AReaderOfItsMessagesGoneAwayDoesNotEndIt) {
    CChildProcess tavik;
    tavik.SendToClosedPipe(STDERR_FILENO);
    Start(tavik, {});
    // "no FTDI chip found" and "Device can't open !" are written at once.
    Pause(tavik, 1000);
    ASSERT_TRUE(tavik.StillRunning()) << "ended by signal " << tavik.TermSignal();
    ExpectCleanEnd(tavik);
}

}  // namespace

int main(int argc, char** argv) {
    tavik_test::RunUnderUmockdev(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
