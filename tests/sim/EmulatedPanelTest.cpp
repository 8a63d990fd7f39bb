// The emulated panel checked against the HD44780 datasheet and FTDI's bit-bang
// description. Every pin byte here is worked out in the test from the wiring
// (pins 0-3 = DB4-DB7, pin 4 = RS, pin 5 = E), never taken from the driver,
// and every time from the datasheet's tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"

namespace {

using sim::CEmulatedPanel;
using Pins = std::vector<BYTE>;
// Pin bytes in writes of their own, one after the other.
using Steps = std::vector<Pins>;

constexpr BYTE RS = 0x10;
constexpr BYTE E = 0x20;

// Pin bytes for one nibble strobed on E: set up, E high, E low.
Pins StrobePins(BYTE nNibble, bool bRs = false) {
    const BYTE r = bRs ? RS : 0;
    const BYTE n = static_cast<BYTE>(r | (nNibble & 0x0F));
    return {n, static_cast<BYTE>(n | E), n};
}

// A whole byte over the 4-bit interface: high nibble, then low nibble.
Pins BytePins(BYTE nValue, bool bRs = false) {
    Pins pins = StrobePins(nValue >> 4, bRs);
    const Pins low = StrobePins(nValue & 0x0F, bRs);
    pins.insert(pins.end(), low.begin(), low.end());
    return pins;
}

// The same, each as a write of its own.
Steps Strobe(BYTE nNibble, bool bRs = false) { return {StrobePins(nNibble, bRs)}; }
Steps Byte(BYTE nValue, bool bRs = false) { return {BytePins(nValue, bRs)}; }
Steps Text(const std::string& s) {
    Steps steps;
    for (char c : s) steps.push_back(BytePins(static_cast<BYTE>(c), true));
    return steps;
}

Steps operator+(Steps a, const Steps& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Pins operator+(Pins a, const Pins& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The datasheet's initialisation by instruction for a 4-bit interface.
Steps WakeUpSteps() { return Strobe(3) + Strobe(3) + Strobe(3) + Strobe(2); }

// The datasheet's execution times at 270 kHz, as they stretch at a slower oscillator.
uint64_t ScaledNs(uint64_t qwUs, int nKHz) { return (qwUs * 1000 * 270 + nKHz - 1) / nKHz; }
// tADD, the address counter's update after a RAM write: 1.5 oscillator cycles.
uint64_t AddressUpdateNs(int nKHz) { return (1500000 + nKHz - 1) / nKHz; }

// A panel just plugged in on a clock of the test's, with its power-up wait
// behind it, opened, all eight pins outputs in bit-bang mode.
class CBench {
public:
    CBench() {
        clock.Advance(20);
        EXPECT_EQ(FT_OK, panel.Open(0, &h));
        EXPECT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
        EXPECT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
    }

    // One write of exactly these bytes.
    FT_STATUS Write(const Pins& pins) {
        DWORD nWritten = 0;
        Pins copy = pins;
        return panel.Write(h, copy.data(), static_cast<DWORD>(copy.size()), &nWritten);
    }
    // Each step as a write of its own, the controller let finish after each.
    FT_STATUS Send(const Steps& steps) {
        FT_STATUS status = FT_OK;
        for (const Pins& pins : steps) {
            status = Write(pins);
            if (status != FT_OK) return status;
            Settle();
        }
        return status;
    }
    // Lets the pins and the controller finish what they have.
    void Settle() {
        const uint64_t qwDone = std::max(panel.ControllerReadyAtNs(), panel.PinsDoneAtNs());
        clock.WaitUntilNs(qwDone);
    }
    // Initialised, display on, cursor and blink off, empty.
    void Ready() {
        Send(WakeUpSteps() + Byte(0x0C) + Byte(0x01));
        EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
    }

    bool AnyViolationHas(const std::string& what) const {
        for (const std::string& line : panel.Violations()) {
            if (line.find(what) != std::string::npos) return true;
        }
        return false;
    }
    std::string AllViolations() const {
        std::string s;
        for (const std::string& line : panel.Violations()) s += "  " + line + "\n";
        return s;
    }

    tavik_test::CFakeClock clock;
    CEmulatedPanel panel{clock};
    FT_HANDLE h = FT_NO_HANDLE;
};

class EmulatedPanelTest : public ::testing::Test, public CBench {};

// --- initialisation -------------------------------------------------------

TEST_F(EmulatedPanelTest, PowersUpInEightBitModeWithTheDisplayOffAndEmpty) {
    EXPECT_FALSE(panel.IsInitialised());
    EXPECT_FALSE(panel.IsFourBit());
    EXPECT_FALSE(panel.IsTwoLine());
    EXPECT_FALSE(panel.IsDisplayOn());
    EXPECT_EQ(0x20, panel.Ddram(0x00));
    EXPECT_EQ(0x20, panel.Ddram(0x67));
    EXPECT_EQ(0, panel.AddressCounter());
    EXPECT_TRUE(panel.IsIncrement());
}

// DB0-DB3 are open on a 4-bit wiring and read 1, so the final nibble 2 is the
// function set 0x2F: 4 bits and two lines. Reading them as 0 would give 0x20,
// one line, and row 1 would stay dark.
TEST_F(EmulatedPanelTest, WakeUpLeavesFourBitTwoLineModeWithRowOneUsable) {
    Send(WakeUpSteps());
    EXPECT_TRUE(panel.IsInitialised());
    EXPECT_TRUE(panel.IsFourBit());
    EXPECT_TRUE(panel.IsTwoLine());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();

    Send(Byte(0x0C) + Byte(0x01) + Byte(0xC0) + Text("row one"));
    EXPECT_EQ("row one         ", panel.RowPicture(1)) << panel.Picture();
    EXPECT_EQ("                ", panel.RowPicture(0));
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

// The wake-up sequence must bring the controller back from any state it can be
// in: 4-bit mode (a second open), or 4-bit mode with half a byte taken.
TEST_F(EmulatedPanelTest, WakeUpAgainFromAnyInterfaceState) {
    struct Case {
        const char* name;
        Steps before;
    };
    const Case cases[] = {
        {"in 4-bit mode", {}},
        {"half a byte taken", Strobe(0x4)},
        {"half of a function set taken", Strobe(0x3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBench fresh;
        fresh.Send(WakeUpSteps() + Byte(0x0C) + Byte(0x01) + c.before + WakeUpSteps() + Byte(0x01) +
                   Text("ok"));
        EXPECT_TRUE(fresh.panel.IsFourBit());
        EXPECT_TRUE(fresh.panel.IsTwoLine());
        EXPECT_EQ("ok              ", fresh.panel.RowPicture(0));
        EXPECT_TRUE(fresh.panel.Violations().empty()) << fresh.AllViolations();
    }
}

TEST_F(EmulatedPanelTest, OneLineFunctionSetLeavesRowOneDark) {
    Ready();
    Send(Byte(0x20) + Byte(0xC0) + Text("hidden"));  // 0 0 1 DL=0 N=0 F=0 x x
    EXPECT_FALSE(panel.IsTwoLine());
    EXPECT_EQ("                ", panel.RowPicture(1));
    EXPECT_EQ('h', panel.Ddram(0x40));
    // One line of 80 cells: 0x4F runs on to 0x00, and 0x27 to 0x28.
    Send(Byte(0x80 | 0x4F) + Text("z"));
    EXPECT_EQ(0x00, panel.AddressCounter());
    Send(Byte(0x80 | 0x27) + Text("z"));
    EXPECT_EQ(0x28, panel.AddressCounter());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();

    // The line count is set by the first function set after the switch to 4
    // bits and "cannot be changed after this point"; a new wake-up sets it
    // again.
    Send(Byte(0x28));
    EXPECT_FALSE(panel.IsTwoLine());
    EXPECT_TRUE(
        AnyViolationHas("function set 0x28 asks for two lines after the line count was set"))
        << AllViolations();
    panel.ClearViolations();
    Send(WakeUpSteps() + Byte(0x28));  // 0x4F is the last visible cell of row 1
    EXPECT_TRUE(panel.IsTwoLine());
    EXPECT_EQ("hidden         z", panel.RowPicture(1));
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

// --- latching ------------------------------------------------------------

TEST_F(EmulatedPanelTest, EightBitLatchReadsTheOpenLowLinesAsOnes) {
    Send(Strobe(3) + Strobe(3) + Strobe(3));
    Send(Strobe(0));  // 0x0F: display on, cursor on, blink on
    EXPECT_TRUE(panel.IsDisplayOn());
    EXPECT_TRUE(panel.IsCursorOn());
    EXPECT_TRUE(panel.IsBlinkOn());
    Send(Strobe(8));  // 0x8F: DDRAM address 0x0F
    EXPECT_EQ(0x0F, panel.AddressCounter());
    EXPECT_FALSE(panel.IsFourBit());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

TEST_F(EmulatedPanelTest, NibbleIsTakenWhenEFallsNotWhenItRises) {
    Ready();
    const BYTE h4 = 0x4 | RS, l1 = 0x1 | RS;  // 'A' = 0x41
    Write({h4, static_cast<BYTE>(h4 | E), h4, l1, static_cast<BYTE>(l1 | E)});
    EXPECT_EQ(0x20, panel.Ddram(0)) << "nothing before the second fall";
    EXPECT_EQ(0, panel.AddressCounter());
    Write({l1});
    EXPECT_EQ('A', panel.Ddram(0));
    EXPECT_EQ(1, panel.AddressCounter());
}

TEST_F(EmulatedPanelTest, FourBitBytesArriveHighNibbleFirst) {
    Ready();
    Send(Text("Hi") + Byte(0x00, true) + Byte(0xFF, true));
    EXPECT_EQ('H', panel.Ddram(0));
    EXPECT_EQ('i', panel.Ddram(1));
    EXPECT_EQ(0x00, panel.Ddram(2));
    EXPECT_EQ(0xFF, panel.Ddram(3));
}

// --- time ------------------------------------------------------------------

// When byte nIndex of a write reaches the pins at 614,400 pin bytes a second.
uint64_t ByteAtNs(uint64_t nIndex) { return nIndex * 1000000000u / 614400; }

// Each instruction keeps the controller busy for its execution time at its
// oscillator: a nibble just after that is taken, one just before is ignored.
TEST(EmulatedPanelTimeTest, ControllerIsBusyForEachInstructionsExecutionTime) {
    struct Kind {
        const char* what;
        Pins pins;
        uint64_t qwUs;     // at 270 kHz
        bool bRam;         // a RAM write: the address counter moves on tADD later
        const char* row0;  // once a 'Z' has followed it
    };
    const Kind kinds[] = {
        {"clear", BytePins(0x01), 1520, false, "Z               "},
        {"return home", BytePins(0x02), 1520, false, "Z               "},
        {"display control", BytePins(0x0C), 37, false, "Z               "},
        {"display address", BytePins(0x85), 37, false, "     Z          "},
        {"data write", BytePins('A', true), 37, true, "AZ              "},
    };
    for (const Kind& k : kinds) {
        for (int nKHz :
             {CEmulatedPanel::kNominalOscillatorKHz, CEmulatedPanel::kSlowestOscillatorKHz}) {
            for (bool bJustAfter : {true, false}) {
                SCOPED_TRACE(std::string(k.what) + " at " + std::to_string(nKHz) + " kHz, " +
                             (bJustAfter ? "just after" : "just before"));
                CBench b;
                b.panel.SetOscillatorKHz(nKHz);
                b.panel.SetLinkLatencyUs(0);
                b.Ready();
                const uint64_t qwWrittenNs = b.clock.NowNs();
                b.Write(k.pins);
                // It executes when E falls the second time, at pin byte 5.
                const uint64_t qwReadyNs = qwWrittenNs + ByteAtNs(5) + ScaledNs(k.qwUs, nKHz) +
                                           (k.bRam ? AddressUpdateNs(nKHz) : 0);
                EXPECT_EQ(qwReadyNs, b.panel.ControllerReadyAtNs());

                // The next write's first nibble falls at its pin byte 2: just
                // after the controller is done, or up to 2 us before.
                const uint64_t qwFallNs = bJustAfter ? qwReadyNs + 1000 : qwReadyNs - 1000;
                b.clock.m_qwNowUs = (qwFallNs - ByteAtNs(2)) / 1000;
                b.Write(BytePins('Z', true));
                b.Settle();
                if (bJustAfter) {
                    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
                    EXPECT_EQ(k.row0, b.panel.RowPicture(0)) << b.panel.Picture();
                } else {
                    ASSERT_FALSE(b.panel.Violations().empty());
                    EXPECT_TRUE(b.AnyViolationHas(", byte 2 (0x15): nibble 0x05 ignored: it came "))
                        << b.AllViolations();
                    EXPECT_TRUE(b.AnyViolationHas(" us before the controller was done with the " +
                                                  std::string(k.what)))
                        << b.AllViolations();
                    // The lost nibble leaves the low one as the next byte's high half.
                    EXPECT_NE(k.row0, b.panel.RowPicture(0)) << b.panel.Picture();
                }
            }
        }
    }
}

TEST(EmulatedPanelTimeTest, IgnoredNibbleIsNamedWithItsCallByteAndHowEarly) {
    CBench b;
    b.panel.SetLinkLatencyUs(0);
    b.Ready();
    b.Write(BytePins(0x01));  // call #10: a clear, busy 1520 us from its byte 5
    b.clock.AdvanceUs(1000);
    b.Write(BytePins('A', true));  // its first nibble falls 1000 us + 2 bytes later
    ASSERT_EQ(2u, b.panel.Violations().size()) << b.AllViolations();
    // 1520 us - (1000 us + byte 2 - byte 5) = 525 us, rounded up; the second
    // nibble comes 3 bytes later and is lost too.
    EXPECT_EQ(
        "FT_Write #11, byte 2 (0x14): nibble 0x04 ignored: it came 525 us before the "
        "controller was done with the clear",
        b.panel.Violations()[0]);
    EXPECT_EQ(
        "FT_Write #11, byte 5 (0x11): nibble 0x01 ignored: it came 520 us before the "
        "controller was done with the clear",
        b.panel.Violations()[1]);
}

// The initialisation's own waits: more than 15 ms after power-up, more than
// 4.1 ms after the first nibble 3, more than 100 us after the second.
TEST(EmulatedPanelTimeTest, WakeUpWaitsAreTheDatasheets) {
    struct Case {
        const char* what;
        int nStep;          // the wake-up nibble that comes early
        uint64_t qwWaitUs;  // how long after the one before (or power-up) it falls
        bool bTaken;
    };
    const Case cases[] = {
        {"first nibble 14.9 ms after power-up", 0, 14900, false},
        {"first nibble 15 ms after power-up", 0, 15000, true},
        {"second nibble 4 ms after the first", 1, 4000, false},
        {"second nibble 4.1 ms after the first", 1, 4100, true},
        {"third nibble 90 us after the second", 2, 90, false},
        {"third nibble 100 us after the second", 2, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tavik_test::CFakeClock clock;  // the panel powers up at 0
        CEmulatedPanel panel(clock);
        panel.SetLinkLatencyUs(0);
        FT_HANDLE h = FT_NO_HANDLE;
        ASSERT_EQ(FT_OK, panel.Open(0, &h));
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
        ASSERT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
        uint64_t qwFallNs = 0;
        for (int nStep = 0; nStep < 4; ++nStep) {
            qwFallNs += (nStep == c.nStep ? c.qwWaitUs : 20000) * 1000;
            // The write starts so that E falls (at its byte 2) no sooner than that.
            clock.m_qwNowUs = (qwFallNs - ByteAtNs(2) + 999) / 1000;
            qwFallNs = clock.m_qwNowUs * 1000 + ByteAtNs(2);
            Pins pins = StrobePins(nStep == 3 ? 2 : 3);
            DWORD n = 0;
            ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), 3, &n));
        }
        EXPECT_EQ(c.bTaken, panel.IsInitialised());
        EXPECT_EQ(c.bTaken, panel.Violations().empty()) << panel.Violations().size();
    }
}

// The link: a call comes back after the link latency, the bytes of a write
// reach the pins at 16 times the baud rate, and a write waits for the one
// before to drain.
TEST(EmulatedPanelTimeTest, WritesTakeTheLinksTimeAndThePinClocks) {
    tavik_test::CFakeClock clock(100);
    CEmulatedPanel panel(clock);
    FT_HANDLE h = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    EXPECT_EQ(100000u + CEmulatedPanel::kShortestLinkLatencyUs, clock.m_qwNowUs)
        << "the open came back a link latency later";
    EXPECT_EQ(0, clock.m_nSleeps) << "waiting on the link is not the program's sleep";
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    ASSERT_EQ(FT_OK, panel.SetBaudRate(h, 38400));

    panel.SetLinkLatencyUs(1000);
    const uint64_t qwCalledNs = clock.NowNs();
    Pins pins(614, 0x00);  // a millisecond's worth at 614,400 pin bytes a second
    DWORD n = 0;
    ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), 614, &n));
    EXPECT_EQ(qwCalledNs + 1000000, clock.NowNs()) << "back when it reached the chip";
    EXPECT_EQ(qwCalledNs + 1000000 + 614ull * 1000000000 / 614400, panel.PinsDoneAtNs());

    // With no latency the next write reaches the chip at once, but its bytes
    // follow the first write's.
    panel.SetLinkLatencyUs(0);
    const uint64_t qwFirstDoneNs = panel.PinsDoneAtNs();
    ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), 6, &n));
    EXPECT_EQ(qwFirstDoneNs + 6ull * 1000000000 / 614400, panel.PinsDoneAtNs());

    // At 9600 baud a pin byte takes four times as long.
    ASSERT_EQ(FT_OK, panel.SetBaudRate(h, 9600));
    const uint64_t qwBefore = panel.PinsDoneAtNs();
    ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), 6, &n));
    EXPECT_EQ(qwBefore + 6ull * 1000000000 / 153600, panel.PinsDoneAtNs());
}

TEST(EmulatedPanelTimeTest, EnablePulseTooShortForTheControllerIsNoticed) {
    CBench b;
    // 3 Mbaud: 48 million pin bytes a second, 21 ns each; E needs 230 ns high
    // and at least 500 ns from one rise to the next.
    ASSERT_EQ(FT_OK, b.panel.SetBaudRate(b.h, 3000000));
    b.Write(StrobePins(3) + StrobePins(3));
    EXPECT_TRUE(b.AnyViolationHas("E high for only 21 ns")) << b.AllViolations();
    EXPECT_TRUE(b.AnyViolationHas("E rose again 63 ns after it last rose")) << b.AllViolations();
}

// What a person sees when a driver does not wait long enough for a clear:
// the first nibble of the next character is lost, and the pairs after it are
// off until another nibble is lost.
TEST(EmulatedPanelTimeTest, TextRightAfterAClearComesOutGarbled) {
    CBench b;
    b.panel.SetLinkLatencyUs(0);
    b.Ready();
    b.Write(BytePins(0x01));
    // 'C' (0x43) comes as the clear ends: its high nibble 3 us early, its low
    // nibble (5 us later) in time, which the controller takes as a high nibble.
    b.clock.AdvanceUs(1522);
    for (char c : std::string("CPU")) {
        b.Write(BytePins(static_cast<BYTE>(c), true));
        b.clock.AdvanceUs(100);
    }
    b.Settle();
    // 0x3 and P's 0x5 make '5'; P's 0x0 comes while that write runs and is
    // lost too; U pairs up again.
    EXPECT_EQ("5U              ", b.panel.RowPicture(0));
    ASSERT_EQ(2u, b.panel.Violations().size()) << b.AllViolations();
    EXPECT_TRUE(b.AnyViolationHas("before the controller was done with the clear"))
        << b.AllViolations();
    EXPECT_TRUE(b.AnyViolationHas("before the controller was done with the data write"))
        << b.AllViolations();
}

// --- an uneven link ---------------------------------------------------------

// A seeded link: every call's round trip within the range, the chip taking
// the call somewhere within it, the same draws for the same seed, and with
// bursts of calls that come back at once.
TEST(EmulatedPanelLinkTest, SeededLinkDrawsEachCallsRoundTripAndReplays) {
    auto run = [](const sim::LinkProfile& profile) {
        tavik_test::CFakeClock clock(100);
        CEmulatedPanel panel(clock);
        panel.SetLink(profile);
        std::vector<uint64_t> trips;
        FT_HANDLE h = FT_NO_HANDLE;
        uint64_t qwBefore = clock.NowNs();
        panel.Open(0, &h);
        trips.push_back(clock.NowNs() - qwBefore);
        for (int i = 0; i < 200; ++i) {
            qwBefore = clock.NowNs();
            panel.Purge(h, 3);
            trips.push_back(clock.NowNs() - qwBefore);
        }
        return trips;
    };
    const sim::LinkProfile steady{7, 125, 1000, false};
    const std::vector<uint64_t> trips = run(steady);
    EXPECT_EQ(trips, run(steady)) << "the same seed, the same link";
    sim::LinkProfile other = steady;
    other.qwSeed = 8;
    EXPECT_NE(trips, run(other));
    for (uint64_t qwNs : trips) {
        EXPECT_GE(qwNs, 125000u);
        EXPECT_LE(qwNs, 1000000u + 1000u);  // the fake clock rounds up to a microsecond
    }

    const std::vector<uint64_t> bursty = run({7, 125, 1000, true});
    size_t nZero = 0;
    for (uint64_t qwNs : bursty) nZero += qwNs == 0;
    EXPECT_GT(nZero, 10u) << "runs of calls that come back at once";
    EXPECT_LT(nZero, bursty.size() / 2);
}

// On the BM, R and 2232C parts a pin byte may come up to half a period late,
// the H parts keep the beat; on all of them a write into an empty buffer waits
// for the free-running pin clock's next beat, up to a period.
TEST(EmulatedPanelLinkTest, PinClockIsUnevenOnTheOlderPartsOnly) {
    const uint64_t qwPeriodNs = ByteAtNs(6) - ByteAtNs(5);
    const uint64_t qwDataWriteNs = ScaledNs(37, 270) + AddressUpdateNs(270);
    for (sim::ChipType type : sim::kAllChipTypes) {
        SCOPED_TRACE(sim::ChipTypeName(type));
        CBench b;
        b.panel.SetLink({3, 0, 0, false});
        b.panel.SetChipType(type);
        b.Ready();
        uint64_t qwLatestNs = 0, qwLongestWaitNs = 0;
        for (int i = 0; i < 200; ++i) {
            const uint64_t qwArrival = b.clock.NowNs();  // no latency: it arrives as it is made
            b.Write(BytePins('a', true));
            // The next beat comes six periods after the first byte; the
            // controller starts on the write when its last byte, the sixth,
            // drops E.
            const uint64_t qwFirstNs = b.panel.PinsDoneAtNs() - ByteAtNs(6);
            qwLongestWaitNs = std::max(qwLongestWaitNs, qwFirstNs - qwArrival);
            const uint64_t qwLastNs = b.panel.ControllerReadyAtNs() - qwDataWriteNs;
            qwLatestNs = std::max(qwLatestNs, qwLastNs - (qwFirstNs + ByteAtNs(5)));
            b.Settle();
        }
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
        EXPECT_LT(qwLongestWaitNs, qwPeriodNs);
        if (sim::HasUnevenPinClock(type)) {
            EXPECT_GT(qwLatestNs, qwPeriodNs / 4);
            EXPECT_LE(qwLatestNs, qwPeriodNs / 2);
        } else {
            EXPECT_EQ(qwLatestNs, 0u);
        }
        EXPECT_EQ("aaaaaaaaaaaaaaaa", b.panel.RowPicture(0));
    }
}

// A mode change is the chip's own business: nothing says it waits for bytes
// still in the chip's buffer, so one that comes before they are out is named.
TEST(EmulatedPanelLinkTest, ModeChangeBeforeTheBytesAreOutIsNoticed) {
    CBench b;
    b.panel.SetLinkLatencyUs(0);
    b.Ready();
    b.Write(BytePins('k', true));
    EXPECT_EQ(FT_OK, b.panel.SetBitMode(b.h, 0xF0, 1));
    EXPECT_TRUE(b.AnyViolationHas("FT_SetBitMode(0xF0, 1) #")) << b.AllViolations();
    EXPECT_TRUE(b.AnyViolationHas(" us before the bytes written before it were out on the pins"))
        << b.AllViolations();
}

// 15 ms after power-up for a 5 V panel, 40 ms for a 3 V one.
TEST(EmulatedPanelLinkTest, ThreeVoltPanelWantsFortyMillisecondsAfterPowerUp) {
    for (bool bThreeVolt : {false, true}) {
        for (uint64_t qwAfterMs : {16u, 39u, 41u}) {
            SCOPED_TRACE(std::string(bThreeVolt ? "3 V, " : "5 V, ") + std::to_string(qwAfterMs) +
                         " ms");
            tavik_test::CFakeClock clock;  // the panel powers up at 0
            CEmulatedPanel panel(clock);
            panel.SetLinkLatencyUs(0);
            panel.SetThreeVoltSupply(bThreeVolt);
            FT_HANDLE h = FT_NO_HANDLE;
            ASSERT_EQ(FT_OK, panel.Open(0, &h));
            ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
            ASSERT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
            clock.Advance(static_cast<DWORD>(qwAfterMs));
            Pins pins = StrobePins(3);
            DWORD n = 0;
            ASSERT_EQ(FT_OK, panel.Write(h, pins.data(), 3, &n));
            const bool bTaken = qwAfterMs > (bThreeVolt ? 40u : 15u);
            EXPECT_EQ(bTaken, panel.Violations().empty()) << panel.Violations().size();
        }
    }
}

// For a panel in another program's process: a call's time on the link runs
// the panel's clock ahead instead of holding the program, and the panel still
// sees each gap between calls from the call's return.
TEST(EmulatedPanelLinkTest, AccountedTimeRunsThePanelAheadInsteadOfWaiting) {
    tavik_test::CFakeClock program(100);
    tavik::CScopedClock scoped(&program);
    sim::CAccountedTime time;
    CEmulatedPanel panel(time);
    panel.SetLinkLatencyUs(1000);
    FT_HANDLE h = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    ASSERT_EQ(FT_OK, panel.Purge(h, 3));
    EXPECT_EQ(100000u, program.NowUs()) << "the program was not held";
    EXPECT_EQ(102000u * 1000u, time.NowNs()) << "the panel's clock is two round trips ahead";
    program.AdvanceUs(300);
    EXPECT_EQ(102300u * 1000u, time.NowNs());
}

// --- instructions ----------------------------------------------------------

TEST_F(EmulatedPanelTest, InstructionsChangeWhatTheDisplayShows) {
    struct Case {
        const char* name;
        Steps steps;  // after Ready(), "abc" written at 0x00
        std::string row0;
        int address;
    };
    const Case cases[] = {
        {"clear: spaces, address 0", Byte(0x01), "                ", 0x00},
        {"home keeps the text", Byte(0x02), "abc             ", 0x00},
        {"home, then overwrite", Byte(0x02) + Text("X"), "Xbc             ", 0x01},
        {"decrement mode writes leftwards", Byte(0x04) + Text("yz"), "abzy            ", 0x01},
        {"clear sets increment again", Byte(0x04) + Byte(0x01) + Text("pq"), "pq              ",
         0x02},
        {"display off shows nothing", Byte(0x08), "                ", 0x03},
        {"display on again shows it all", Byte(0x08) + Byte(0x0C), "abc             ", 0x03},
        {"cursor left, then write", Byte(0x10) + Text("C"), "abC             ", 0x03},
        {"cursor right, then write", Byte(0x14) + Text("d"), "abc d           ", 0x05},
        {"display shift left", Byte(0x18), "bc              ", 0x03},
        {"display shift right", Byte(0x1C), " abc            ", 0x03},
        {"home undoes the shift", Byte(0x18) + Byte(0x18) + Byte(0x02), "abc             ", 0x00},
        {"entry shift moves the display on write", Byte(0x07) + Text("de"), "cde             ",
         0x05},
        {"DDRAM address then write", Byte(0x8A) + Text("Z"), "abc       Z     ", 0x0B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBench fresh;
        fresh.Ready();
        fresh.Send(Text("abc") + c.steps);
        EXPECT_EQ(c.row0, fresh.panel.RowPicture(0));
        EXPECT_EQ(c.address, fresh.panel.AddressCounter());
        EXPECT_TRUE(fresh.panel.Violations().empty()) << fresh.AllViolations();
    }
}

TEST_F(EmulatedPanelTest, DisplayControlBitsAreDecoded) {
    Ready();
    const struct {
        BYTE instruction;
        bool display, cursor, blink;
    } cases[] = {
        {0x08, false, false, false}, {0x0C, true, false, false}, {0x0E, true, true, false},
        {0x0F, true, true, true},    {0x09, false, false, true}, {0x0A, false, true, false},
    };
    for (const auto& c : cases) {
        Send(Byte(c.instruction));
        EXPECT_EQ(c.display, panel.IsDisplayOn()) << int(c.instruction);
        EXPECT_EQ(c.cursor, panel.IsCursorOn()) << int(c.instruction);
        EXPECT_EQ(c.blink, panel.IsBlinkOn()) << int(c.instruction);
    }
}

// --- DDRAM addressing ------------------------------------------------------

TEST_F(EmulatedPanelTest, AddressCounterRunsFromLineToLineInTwoLineMode) {
    Ready();
    const struct {
        BYTE start;
        bool increment;
        int writes;
        int end;
    } cases[] = {
        {0x26, true, 1, 0x27},  {0x27, true, 1, 0x40},  {0x67, true, 1, 0x00},
        {0x00, true, 40, 0x40}, {0x40, true, 40, 0x00}, {0x40, false, 1, 0x27},
        {0x00, false, 1, 0x67}, {0x10, false, 3, 0x0D},
    };
    for (const auto& c : cases) {
        Send(Byte(c.increment ? 0x06 : 0x04) + Byte(static_cast<BYTE>(0x80 | c.start)));
        for (int i = 0; i < c.writes; ++i) {
            Send(Text("x"));
        }
        EXPECT_EQ(c.end, panel.AddressCounter())
            << std::hex << "from 0x" << int(c.start) << (c.increment ? " up " : " down ")
            << std::dec << c.writes;
    }
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

TEST_F(EmulatedPanelTest, TextRunsFromTheEndOfRowZeroIntoRowOne) {
    Ready();
    Send(Byte(0x80 | 0x26) + Text("ABCD"));
    EXPECT_EQ('A', panel.Ddram(0x26));
    EXPECT_EQ('B', panel.Ddram(0x27));
    EXPECT_EQ('C', panel.Ddram(0x40));
    EXPECT_EQ("CD              ", panel.RowPicture(1));
}

TEST_F(EmulatedPanelTest, RowOneShowsAddressesFrom0x40) {
    Ready();
    Send(Byte(0x80) + Text("0123456789abcdefXY") + Byte(0xC9) + Text("Q"));
    EXPECT_EQ("0123456789abcdef", panel.RowPicture(0));  // 0x10, 0x11 exist but are off-screen
    EXPECT_EQ("         Q      ", panel.RowPicture(1));
    EXPECT_EQ('X', panel.Ddram(0x10));
}

// --- CGRAM -----------------------------------------------------------------

TEST_F(EmulatedPanelTest, GlyphRowsLandInCgramAndShowInTheirCells) {
    Ready();
    const BYTE rows[8] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0xE0};
    Steps steps = Byte(0x40 | (3 * 8));
    for (BYTE r : rows) {
        steps = steps + Byte(r, true);
    }
    Send(steps);
    EXPECT_TRUE(panel.IsAddressInCgram());
    EXPECT_EQ(4 * 8, panel.AddressCounter());
    const std::array<BYTE, 8> expected = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00};
    EXPECT_EQ(expected, panel.Glyph(3)) << "only the low five bits are pixels";
    EXPECT_EQ((std::array<BYTE, 8>{}), panel.Glyph(2));

    // Back to DDRAM: codes 3 and 11 (3 + 8) both show glyph 3.
    Send(Byte(0x80) + Byte(0x03, true) + Byte(0x0B, true) + Text("x"));
    EXPECT_EQ("{3}{3}x             ", panel.RowPicture(0));
    EXPECT_EQ(0x03, panel.RowCodes(0)[0]);
    EXPECT_EQ(0x0B, panel.RowCodes(0)[1]);
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

TEST_F(EmulatedPanelTest, CgramAddressWrapsAtSixtyFourRows) {
    Ready();
    Send(Byte(0x40 | 0x3F) + Byte(0x15, true) + Byte(0x0A, true));
    EXPECT_EQ(0x15, panel.Glyph(7)[7]);
    EXPECT_EQ(0x0A, panel.Glyph(0)[0]);
    EXPECT_EQ(1, panel.AddressCounter());
}

TEST_F(EmulatedPanelTest, RowPictureNamesEachKindOfCell) {
    Ready();
    const struct {
        BYTE code;
        const char* shown;
    } cases[] = {
        {0x00, "{0}"}, {0x05, "{5}"}, {0x07, "{7}"}, {0x08, "{0}"}, {0x0F, "{7}"},
        {0x10, "."},   {0x1F, "."},   {0x20, " "},   {0x41, "A"},   {0x7E, "~"},
        {0x7F, "."},   {0x80, "."},   {0xB1, "."},   {0xFF, "."},
    };
    for (const auto& c : cases) {
        Send(Byte(0x80) + Byte(c.code, true));
        EXPECT_EQ(std::string(c.shown) + std::string(15, ' '), panel.RowPicture(0))
            << "code " << int(c.code);
    }
    EXPECT_EQ("", panel.RowPicture(2));
}

// --- the chip's pins ---------------------------------------------------------

TEST_F(EmulatedPanelTest, WritesOutsideBitBangModeGoToTheSerialLine) {
    Ready();
    Send(Text("a"));
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    EXPECT_EQ(0, panel.BitMode());
    EXPECT_EQ(0x00, panel.OutputMask());
    const Pins serial = BytePins('b', true) + Pins{0x00, 0x20, 0x00};
    Write(serial);
    EXPECT_EQ(serial, panel.SerialOut());
    EXPECT_EQ("a               ", panel.RowPicture(0));
    EXPECT_EQ(1, panel.AddressCounter());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();

    // Back in bit-bang mode the pins hold the last byte written there.
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_EQ(BytePins('a', true).back(), panel.PinLevels());
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

TEST_F(EmulatedPanelTest, OutsideBitBangModeEveryPinReadsAsAnInput) {
    Write({0x00});
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    panel.PressKey(2);
    UCHAR nRead = 0;
    ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
    EXPECT_EQ(0xFB, nRead);
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

TEST_F(EmulatedPanelTest, PinLevelsReadOutputsAsDrivenAndInputsAsPulled) {
    const struct {
        BYTE mask;
        BYTE driven;
        std::vector<int> held;
        BYTE levels;
    } cases[] = {
        {0xFF, 0x00, {}, 0x00},  {0xFF, 0x13, {}, 0x13},     {0xF0, 0x00, {}, 0x0F},
        {0xF0, 0x00, {0}, 0x0E}, {0xF0, 0x00, {0, 1}, 0x0C}, {0xF0, 0x00, {0, 1, 2, 3}, 0x00},
        {0xF0, 0x10, {3}, 0x17}, {0xFF, 0x00, {0}, 0x00},  // an output wins over a key
        {0x00, 0x00, {2}, 0xFB}, {0x0F, 0x05, {}, 0xF5},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
        Write({c.driven});
        ASSERT_EQ(FT_OK, panel.SetBitMode(h, c.mask, 1));
        for (int line : c.held) {
            panel.PressKey(line);
        }
        UCHAR nRead = 0xA5;
        ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
        EXPECT_EQ(c.levels, nRead)
            << std::hex << "mask 0x" << int(c.mask) << " driven 0x" << int(c.driven);
        EXPECT_EQ(c.mask, panel.OutputMask());
        panel.ReleaseAllKeys();
    }
}

TEST_F(EmulatedPanelTest, KeyReadBetweenInstructionsLeavesTheDisplayAlone) {
    Ready();
    Send(Text("k"));
    panel.PressKey(1);
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xF0, 1));
    UCHAR nRead = 0;
    ASSERT_EQ(FT_OK, panel.GetBitMode(h, &nRead));
    EXPECT_EQ(0x0D, nRead & 0x0F);
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_TRUE(panel.IsKeyHeld(1));
    panel.ReleaseKey(1);
    EXPECT_FALSE(panel.IsKeyHeld(1));
    Send(Text("l"));
    EXPECT_EQ("kl              ", panel.RowPicture(0));
    EXPECT_TRUE(panel.Violations().empty()) << AllViolations();
}

// --- what a real panel would not accept ------------------------------------

TEST_F(EmulatedPanelTest, EachViolationIsNoticed) {
    struct Case {
        const char* name;
        bool ready;  // initialise first
        Steps steps;
        const char* expected;
    };
    const Case cases[] = {
        {"an instruction before the wake-up", false, Strobe(0) + Strobe(1), "before the wake-up"},
        {"data before the switch to 4 bits", false,
         Strobe(3) + Strobe(3) + Strobe(3) + Strobe(4, true),
         "written before the switch to 4 bits"},
        {"the switch to 4 bits too early", false, Strobe(3) + Strobe(2),
         "switch to 4 bits after 1"},
        {"E left high", true, {{0x01, 0x21}}, "E left high at the end of the write"},
        {"unknown instruction 0x00", true, Byte(0x00), "unknown instruction 0x00"},
        {"DDRAM address beyond row 0", true, Byte(0x80 | 0x30),
         "DDRAM address 0x30 does not exist"},
        {"RS rising with E", true, {{0x04, 0x34, 0x14}}, "RS changed in the same step as E rose"},
        {"RS changing while E is high",
         true,
         {{0x04, 0x24, 0x34, 0x14}},
         "RS changed while E was high"},
        {"data changing as E falls",
         true,
         {{0x04, 0x24, 0x05}},
         "changed in the same step as E fell"},
        {"RS differing within a byte",
         true,
         {StrobePins(4) + StrobePins(1, true)},
         "RS differs between the two nibbles"},
        {"two instructions in one write",
         true,
         {BytePins(0x0C) + BytePins(0x80)},
         "before the controller was done with the display control"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBench fresh;
        if (c.ready) {
            fresh.Send(WakeUpSteps() + Byte(0x0C));
        }
        fresh.Send(c.steps);
        EXPECT_TRUE(fresh.AnyViolationHas(c.expected)) << fresh.AllViolations();
    }
}

TEST_F(EmulatedPanelTest, LatchWhileDataPinsAreInputsIsNoticed) {
    Ready();
    Write({0x24});  // E high with a nibble set up
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xF0, 1));
    Write({0x04});  // E falls while DB4-DB7 are inputs
    EXPECT_TRUE(AnyViolationHas("nibble latched while pins 0x0F are inputs")) << AllViolations();
}

// E as an input floats high; driving it low again is a real falling edge, and
// what the controller takes then was never set up by the program.
TEST_F(EmulatedPanelTest, LatchAfterAllPinsWereInputsIsNoticed) {
    Ready();
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 1));
    EXPECT_EQ(0xFF, panel.PinLevels());
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    EXPECT_TRUE(AnyViolationHas("nibble latched while pins 0x1F are inputs")) << AllViolations();
}

TEST_F(EmulatedPanelTest, HalfDoneNibblePairIsNoticedWhenTheLinkStops) {
    Ready();
    Send(Strobe(4, true));
    EXPECT_TRUE(panel.Violations().empty()) << "half a byte is fine while more may follow";
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0x00, 0));
    EXPECT_TRUE(AnyViolationHas("nibble pair left half done on leaving bit-bang mode"))
        << AllViolations();
    panel.ClearViolations();
    ASSERT_EQ(FT_OK, panel.Close(h));
    EXPECT_TRUE(AnyViolationHas("nibble pair left half done at close")) << AllViolations();
}

TEST_F(EmulatedPanelTest, ViolationLinesSayWhichCallAndByte) {
    Write({0x01, 0x21, 0x01});
    ASSERT_EQ(1u, panel.Violations().size()) << AllViolations();
    EXPECT_EQ("FT_Write #4, byte 2 (0x01): nibble 0x01 latched before the wake-up (acts as 0x1F)",
              panel.Violations()[0]);
    ASSERT_EQ(FT_INVALID_PARAMETER, panel.SetBitMode(h, 0xF0, 2));
    EXPECT_EQ("FT_SetBitMode(0xF0, 2) #5: bit mode 0x02 is not one this panel can work in",
              panel.Violations()[1]);
}

// --- D2XX calls ------------------------------------------------------------

TEST(EmulatedPanelCalls, OpenCloseAndHandles) {
    tavik_test::CFakeClock clock;
    CEmulatedPanel panel(clock);
    FT_HANDLE h = FT_NO_HANDLE;
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(1, &h));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(-1, &h));
    EXPECT_FALSE(panel.IsOpen());
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    EXPECT_TRUE(panel.IsOpen());
    EXPECT_NE(FT_NO_HANDLE, h);
    EXPECT_NE(nullptr, h);

    FT_HANDLE hSecond = FT_NO_HANDLE;
    EXPECT_EQ(FT_DEVICE_NOT_OPENED, panel.Open(0, &hSecond));
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(FT_NO_HANDLE, FT_PURGE_RX));
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(hSecond, FT_PURGE_RX));
    EXPECT_EQ(FT_OK, panel.Purge(h, FT_PURGE_RX | FT_PURGE_TX));
    EXPECT_EQ(FT_OK, panel.ResetDevice(h));
    EXPECT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
    EXPECT_EQ(38400u, panel.BaudRate());
    EXPECT_EQ(FT_INVALID_BAUD_RATE, panel.SetBaudRate(h, 0));
    EXPECT_EQ(38400u, panel.BaudRate());
    EXPECT_EQ(FT_INVALID_PARAMETER, panel.SetBitMode(h, 0xFF, 4));
    EXPECT_EQ(0, panel.BitMode());

    ASSERT_EQ(FT_OK, panel.Close(h));
    EXPECT_FALSE(panel.IsOpen());
    UCHAR n = 0;
    DWORD nWritten = 7;
    BYTE b = 0;
    const struct {
        const char* name;
        FT_STATUS status;
    } closed[] = {
        {"Close", panel.Close(h)},
        {"Write", panel.Write(h, &b, 1, &nWritten)},
        {"SetBaudRate", panel.SetBaudRate(h, 9600)},
        {"ResetDevice", panel.ResetDevice(h)},
        {"Purge", panel.Purge(h, FT_PURGE_TX)},
        {"SetBitMode", panel.SetBitMode(h, 0xFF, 1)},
        {"GetBitMode", panel.GetBitMode(h, &n)},
    };
    for (const auto& c : closed) {
        EXPECT_EQ(FT_INVALID_HANDLE, c.status) << c.name << " on a closed handle";
    }
    EXPECT_EQ(0u, nWritten);

    // A handle from an earlier open does not work on the next one.
    FT_HANDLE hAgain = FT_NO_HANDLE;
    ASSERT_EQ(FT_OK, panel.Open(0, &hAgain));
    EXPECT_NE(h, hAgain);
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Purge(h, FT_PURGE_TX));
}

TEST(EmulatedPanelCalls, PanelKeepsItsStateFromOneOpenToTheNext) {
    CBench b;
    b.Ready();
    b.Send(Text("kept"));
    ASSERT_EQ(FT_OK, b.panel.SetBitMode(b.h, 0x00, 0));
    ASSERT_EQ(FT_OK, b.panel.Close(b.h));
    ASSERT_EQ(FT_OK, b.panel.Open(0, &b.h));
    EXPECT_TRUE(b.panel.IsInitialised());
    EXPECT_EQ("kept            ", b.panel.RowPicture(0));

    CBench other;
    EXPECT_FALSE(other.panel.IsInitialised());
    EXPECT_EQ("                ", other.panel.RowPicture(0));
}

// --- the cable -------------------------------------------------------------

TEST_F(EmulatedPanelTest, UnplugKillsTheHandleAndTheReplugPowersUpAfresh) {
    Ready();
    Send(Text("up"));
    int nHeard = 0;
    panel.SetChangeListener([&] { ++nHeard; });
    panel.Unplug();
    EXPECT_FALSE(panel.IsPlugged());
    EXPECT_EQ(1, nHeard) << "the display went dark";
    EXPECT_EQ("                ", panel.RowPicture(0)) << "no power, nothing shown";
    EXPECT_FALSE(panel.IsOpen());
    BYTE b = 0;
    DWORD n = 0;
    UCHAR v = 0;
    FT_HANDLE hOther = FT_NO_HANDLE;
    EXPECT_EQ(FT_IO_ERROR, Send(Text("x")));
    EXPECT_EQ(FT_IO_ERROR, panel.Write(h, &b, 1, &n));
    EXPECT_EQ(FT_IO_ERROR, panel.SetBitMode(h, 0xF0, 1));
    EXPECT_EQ(FT_IO_ERROR, panel.GetBitMode(h, &v));
    EXPECT_EQ(FT_IO_ERROR, panel.Purge(h, 3));
    EXPECT_EQ(FT_IO_ERROR, panel.ResetDevice(h));
    EXPECT_EQ(FT_IO_ERROR, panel.SetBaudRate(h, 38400));
    EXPECT_EQ(FT_IO_ERROR, panel.Close(h));
    EXPECT_EQ(FT_DEVICE_NOT_FOUND, panel.Open(0, &hOther));

    panel.Replug();
    EXPECT_TRUE(panel.IsPlugged());
    // The old handle is dead for good; the chip is back in its normal interface.
    EXPECT_EQ(FT_INVALID_HANDLE, panel.Write(h, &b, 1, &n));
    EXPECT_EQ(0, panel.BitMode());
    EXPECT_FALSE(panel.IsInitialised());
    EXPECT_FALSE(panel.IsFourBit());
    EXPECT_FALSE(panel.IsDisplayOn());
    EXPECT_EQ(0x20, panel.Ddram(0)) << "the text went with the power";

    // A new open reaches the chip; the controller wants the wake-up again,
    // and its power-up wait first.
    ASSERT_EQ(FT_OK, panel.Open(0, &h));
    ASSERT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
    Send(Strobe(3));
    EXPECT_TRUE(AnyViolationHas("before the controller was done with the power-up"))
        << AllViolations();
    panel.ClearViolations();
    clock.Advance(20);
    Ready();
    Send(Text("!"));
    EXPECT_EQ("!               ", panel.RowPicture(0));
}

// --- the change listener ---------------------------------------------------

TEST_F(EmulatedPanelTest, ListenerHearsOfVisibleChangesOnly) {
    int nHeard = 0;
    std::string seen;
    panel.SetChangeListener([&] {
        ++nHeard;
        seen = panel.RowPicture(0);
    });
    Send(WakeUpSteps());
    EXPECT_EQ(0, nHeard) << "the display is still off";
    Send(Byte(0x0C));
    EXPECT_EQ(1, nHeard);
    Send(Text("A"));
    EXPECT_EQ(2, nHeard);
    EXPECT_EQ("A               ", seen) << "told after the change";
    Send(Byte(0x85));  // cursor off: moving the address shows nothing
    panel.Purge(h, 3);
    panel.PressKey(0);
    EXPECT_EQ(2, nHeard);
    Send(Byte(0x40) + Byte(0x1F, true));  // a glyph row changes
    EXPECT_EQ(3, nHeard);
    Send(Byte(0x0E));  // cursor on
    EXPECT_EQ(4, nHeard);
    Send(Byte(0x08));  // display off
    EXPECT_EQ(5, nHeard);
}

}  // namespace
