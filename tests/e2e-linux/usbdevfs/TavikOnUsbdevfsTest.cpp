// tavik end to end on the real USB stack: the shipped program with the real
// libftdi1, libusb-1.0 and libudev, against FTDI chips emulated at the
// kernel's usbdevfs (UsbdevfsBench.h). What the panel shows is read from the
// emulated panel the pin bytes reached; what the chip was asked is read from
// its log.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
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
using tavik_test::ChipSpec;
using tavik_test::CUsbdevfsBench;
using tavik_test::CUsbdevfsChip;
using tavik_test::Driver;
using tavik_test::NowMs;

constexpr int kTitleMs = 4000;
constexpr int kExitMs = 4000;
const char kTitle[] = "= Quillomarve = ";

// A user's bus: an FT232R made a serial port by ftdi_sio, an FT2232 that no
// driver has taken, and an FT232H behind a hub.
ChipSpec Ft232r() {
    ChipSpec s;
    s.serial = "A50285BI";
    s.port = "1-1";
    s.nDevnum = 4;
    s.bSerialDriver = true;
    return s;
}

ChipSpec Ft2232() {
    ChipSpec s;
    s.nProduct = 0x6010;
    s.nBcdDevice = 0x0500;
    s.nInterfaces = 2;
    s.product = "Dual RS232";
    s.serial = "FTDUAL01";
    s.port = "1-2";
    s.nDevnum = 5;
    return s;
}

ChipSpec Ft232h() {
    ChipSpec s;
    s.nProduct = 0x6014;
    s.nBcdDevice = 0x0900;
    s.product = "Single RS232-HS";
    s.serial = "FTH00001";
    s.port = "1-3.2";
    s.nDevnum = 7;
    return s;
}

bool IsRoot() { return geteuid() == 0; }

class TavikOnUsbdevfsTest : public ::testing::Test {
protected:
    // The three chips, and the hub in front of the FT232H.
    void PlugUsersBus() {
        m_pR = &m_bench.Plug(Ft232r());
        m_pDual = &m_bench.Plug(Ft2232());
        m_bench.AddHub("1-3", 2);
        m_pH = &m_bench.Plug(Ft232h());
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
        for (CUsbdevfsChip* pChip : {m_pR, m_pDual, m_pH}) {
            if (pChip == nullptr) continue;
            text += "--- " + pChip->Spec().port + ":";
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

    void ExpectCleanEnd(CChildProcess& tavik) {
        ASSERT_TRUE(tavik.Signal(SIGTERM));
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
    CUsbdevfsChip* m_pR = nullptr;
    CUsbdevfsChip* m_pDual = nullptr;
    CUsbdevfsChip* m_pH = nullptr;
};

// ---------------------------------------------------------------- --list

TEST_F(TavikOnUsbdevfsTest, ListShowsEachChipWithItsDriver) {
    PlugUsersBus();
    CChildProcess tavik;
    Start(tavik, {"--list"});
    ASSERT_TRUE(tavik.WaitForExit(kExitMs)) << Shown(tavik);
    EXPECT_EQ(tavik.ExitCode(), 0) << Shown(tavik);
    std::vector<std::string> lines = tavik.OutLines();
    std::sort(lines.begin() + (lines.empty() ? 0 : 0), lines.end(),
              [](const std::string& a, const std::string& b) { return a.substr(3) < b.substr(3); });
    const std::vector<std::string> expected = {
        "A50285BI  \"FT232R USB UART\"  d:001/004  p:1-1  ttyUSB0 (ftdi_sio)",
        "FTDUAL01  \"Dual RS232\"  d:001/005  p:1-2  no driver",
        "FTH00001  \"Single RS232-HS\"  d:001/007  p:1-3.2  no driver"};
    ASSERT_EQ(lines.size(), expected.size()) << Shown(tavik);
    for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].substr(3), expected[i]);
    EXPECT_EQ(tavik.Err(), "");
    // Listing reads the strings and leaves every driver where it was.
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Serial);
    EXPECT_EQ(m_pR->PinBytes(), 0u);
    EXPECT_EQ(Count(m_pR->Log(), "disconnect-claim 0"), 0);
}

// ---------------------------------------------------------------- choosing and drawing

struct OpenCase {
    const char* name;
    std::string device;
    int nChip;  // 0 the FT232R, 1 the FT2232's port A, 2 the FT232H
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
    Start(tavik, {"--device", c.device});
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
        EXPECT_EQ(Count(pOther->Log(), "disconnect-claim 0"), 0) << pOther->Spec().port;
        EXPECT_EQ(pOther->PinBytes(), 0u);
    }
    EXPECT_EQ(tavik.Err(), "");
    ExpectCleanEnd(tavik);
    ExpectNoViolations(chip);
}

INSTANTIATE_TEST_SUITE_P(Forms, TavikOpenTest,
                         ::testing::Values(OpenCase{"ByBusAndDevice", "d:001/004", 0},
                                           OpenCase{"ByPortBehindAHub", "p:1-3.2", 2},
                                           OpenCase{"BySerial", "FTDUAL01", 1},
                                           OpenCase{"ByIds", "i:0x0403:0x6014", 2}),
                         CaseName<OpenCase>);

// ---------------------------------------------------------------- ending

// SIGTERM: bit-bang mode left, the interface released and ftdi_sio bound
// again, in that order.
TEST_F(TavikOnUsbdevfsTest, EndingGivesTheChipBackToItsSerialDriver) {
    PlugUsersBus();
    CChildProcess tavik;
    Start(tavik, {"--device", "A50285BI"});
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR)) << Shown(tavik);
    EXPECT_EQ(m_pR->InterfaceDriver(0), Driver::Usbfs);
    ExpectCleanEnd(tavik);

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

    m_bench.Replug(*m_pR, 9);
    const long long pluggedAt = NowMs();
    ASSERT_TRUE(WaitForTitle(tavik, *m_pR, 2000)) << Shown(tavik);
    EXPECT_LT(NowMs() - pluggedAt, 2000);
    EXPECT_EQ(m_pR->DevNode(), "/dev/bus/usb/001/009");
    EXPECT_TRUE(tavik.StillRunning());
    ExpectCleanEnd(tavik);
    ExpectNoViolations(*m_pR);
}

// ---------------------------------------------------------------- refusals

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
    PlugUsersBus();
    m_bench.SetNodeMode(*m_pR, 0);
    CChildProcess tavik;
    Start(tavik, {"--device", "d:001/004"}, "", true);
    ASSERT_TRUE(tavik.WaitForError("Device can't open !\n", kTitleMs)) << Shown(tavik);
    Pause(tavik, 300);
    EXPECT_TRUE(tavik.StillRunning());
    EXPECT_EQ(tavik.Err(),
              "tavik: no permission to open the FTDI chip at 1-1 (/dev/bus/usb/001/004): the "
              "udev rule 60-tavik.rules gives it to the plugdev group; see tavik(1)\n"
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

}  // namespace

int main(int argc, char** argv) {
    tavik_test::RunUnderUmockdev(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
