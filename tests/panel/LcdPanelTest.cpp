// CLcdPanel against a recording D2XX: the exact pin bytes, the order of the
// calls, the waits, the pacing and what happens when a call fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "tests/panel/PanelProbe.h"
#include "tests/support/RecordingD2xx.h"

namespace {

using paneltest::CPanelProbe;
using paneltest::CSleepLogClock;
using paneltest::SleepRecord;
using tavik_test::CRecordingD2xx;
using tavik_test::CStubD2xx;
using tavik_test::Fn;
using Calls = std::vector<std::string>;
using Sleeps = std::vector<SleepRecord>;

// How long the controller may take, at the slowest oscillator (190 kHz against
// the datasheet's 270), plus the time the six bytes of the write take to reach
// the pins at 614,400 a second with a period to spare for an uneven pin clock
// (seven periods, 12 us): a clear or home, a data write (37 us and the address
// counter's update, 6 us), and every other instruction.
constexpr ULONGLONG kAfterClearUs = 2175 + 12;
constexpr ULONGLONG kAfterDataUs = 62 + 12;
constexpr ULONGLONG kAfterShortUs = 53 + 12;
// The wake-up's nibbles: three bytes, four periods.
constexpr ULONGLONG kAfterNibbleUs = 53 + 7;
// The settling byte before the key read's mode change: two periods.
constexpr ULONGLONG kAfterSettlingByteUs = 4;

// Everything a successful Open sends, in order.
const Calls kOpenCalls = {
    "Open(0)",
    "ResetDevice",
    "Purge(3)",
    "SetBaudRate(38400)",
    "Write(00)",          // still the serial line
    "SetBitMode(ff,01)",  // all pins outputs, bit-bang
    "SetBitMode(f0,01)",  // the keys as the link comes up
    "GetBitMode",
    "SetBitMode(ff,01)",
    "Write(03 23 03)",  // wake-up nibble 3, three times
    "Write(03 23 03)",
    "Write(03 23 03)",
    "Write(02 22 02)",           // to the 4-bit interface
    "Write(00 20 00 0c 2c 0c)",  // display on, cursor and blink off
    "Write(00 20 00 01 21 01)",  // clear
};

// The stub answers at once: a link with no latency at all, so every wait the
// controller needs shows as a sleep of the driver's.
class LcdPanelTest : public ::testing::Test {
protected:
    static constexpr DWORD kStart = 5000;

    CStubD2xx m_stub;
    CRecordingD2xx m_d2xx{m_stub};
    tavik::CScopedD2xxBackend m_backend{&m_d2xx};
    CSleepLogClock m_clock{kStart, [this] { return m_d2xx.Calls().size(); }};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CPanelProbe m_panel;
};

TEST_F(LcdPanelTest, InstructionsAreFramedIntoSixPinBytesInOneWrite) {
    struct Case {
        const char* what;
        std::function<BOOL(CLcdPanel&)> send;
        const char* write;  // nullptr: nothing may be sent
    };
    const Case cases[] = {
        {"Clear", [](CLcdPanel& p) { return p.Clear(); }, "Write(00 20 00 01 21 01)"},
        // RS high on all six bytes of a character.
        {"WriteData(0x43)", [](CLcdPanel& p) { return p.WriteData(0x43); },
         "Write(14 34 14 13 33 13)"},
        {"Locate(9, 1) is 0xC9", [](CLcdPanel& p) { return p.Locate(9, 1); },
         "Write(0c 2c 0c 09 29 09)"},
        {"Locate(0, 1) is 0xC0", [](CLcdPanel& p) { return p.Locate(0, 1); },
         "Write(0c 2c 0c 00 20 00)"},
        {"Locate(15, 0) is 0x8F", [](CLcdPanel& p) { return p.Locate(15, 0); },
         "Write(08 28 08 0f 2f 0f)"},
        // The mask keeps an argument out of the instruction's own bits.
        {"display control 0xFF is 0x0F",
         [](CLcdPanel& p) { return p.Command(LCD_DISPLAY_CONTROL, 0xFF); },
         "Write(00 20 00 0f 2f 0f)"},
        {"glyph address 0xFF is 0x7F", [](CLcdPanel& p) { return p.Command(LCD_SET_CGRAM, 0xFF); },
         "Write(07 27 07 0f 2f 0f)"},
        {"data 0xFF", [](CLcdPanel& p) { return p.Command(LCD_WRITE_DATA, 0xFF); },
         "Write(1f 3f 1f 1f 3f 1f)"},
        {"row -1 is rejected", [](CLcdPanel& p) { return p.Command(-1, 0x41); }, nullptr},
        {"row 9 is rejected", [](CLcdPanel& p) { return p.Command(9, 0x41); }, nullptr},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.ClearCalls();
        // A pacing state that a rejected row must leave alone.
        m_panel.ReadyUs() = m_clock.NowUs() + 7;

        BOOL bSent = c.send(m_panel);

        if (c.write) {
            EXPECT_TRUE(bSent);
            EXPECT_EQ(m_d2xx.Described(), Calls{c.write});
        } else {
            EXPECT_FALSE(bSent);
            EXPECT_TRUE(m_d2xx.Calls().empty());
            EXPECT_EQ(m_panel.ReadyUs(), m_clock.NowUs() + 7);
        }
        m_clock.Advance(10);
    }
}

TEST_F(LcdPanelTest, FailedWriteLeavesThePacingAtTheLastSuccess) {
    m_panel.ReadyUs() = 1234;
    m_d2xx.FailFrom(Fn::Write, FT_IO_ERROR);
    EXPECT_FALSE(m_panel.Clear());
    EXPECT_EQ(m_d2xx.Count(Fn::Write), 1);
    EXPECT_EQ(m_panel.ReadyUs(), 1234u);
}

// The next instruction never reaches the controller before the one before has
// had its time at the slowest oscillator, counted from its write's return.
TEST_F(LcdPanelTest, EachInstructionWaitsForTheOneBeforeAtTheSlowestOscillator) {
    struct Case {
        const char* what;
        std::function<BOOL(CLcdPanel&)> first;
        ULONGLONG qwGapUs;  // time the test lets pass between the two
        ULONGLONG qwSleptUs;
    };
    const Case cases[] = {
        {"after a clear", [](CLcdPanel& p) { return p.Clear(); }, 0, kAfterClearUs},
        {"after a home", [](CLcdPanel& p) { return p.Command(LCD_HOME, 0); }, 0, kAfterClearUs},
        {"after a clear, partly passed", [](CLcdPanel& p) { return p.Clear(); }, 2000,
         kAfterClearUs - 2000},
        {"after a clear, all passed", [](CLcdPanel& p) { return p.Clear(); }, kAfterClearUs, 0},
        {"after a character", [](CLcdPanel& p) { return p.WriteData('A'); }, 0, kAfterDataUs},
        {"after an address", [](CLcdPanel& p) { return p.Locate(3, 1); }, 0, kAfterShortUs},
        {"after display control",
         [](CLcdPanel& p) { return p.Command(LCD_DISPLAY_CONTROL, LCD_DISPLAY_ON); }, 0,
         kAfterShortUs},
        {"after glyph data", [](CLcdPanel& p) { return p.Command(LCD_WRITE_DATA, 0x1F); }, 0,
         kAfterDataUs},
        {"after a character, partly passed", [](CLcdPanel& p) { return p.WriteData('A'); }, 30,
         kAfterDataUs - 30},
        {"after a character, all passed", [](CLcdPanel& p) { return p.WriteData('A'); },
         kAfterDataUs, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_clock.Advance(1000);  // the instruction before this case is long done
        ASSERT_TRUE(c.first(m_panel));
        m_clock.AdvanceUs(c.qwGapUs);
        m_clock.m_sleeps.clear();

        EXPECT_TRUE(m_panel.WriteData('x'));

        const Sleeps expected =
            c.qwSleptUs ? Sleeps{{c.qwSleptUs, m_d2xx.Calls().size() - 1}} : Sleeps{};
        EXPECT_EQ(m_clock.m_sleeps, expected);
    }
}

// A write that takes long to come back may have reached the chip at the very
// end of its round trip: however long the round trip, the wait after any
// instruction runs from its return. (Timed from its start, a short
// instruction's wait would have been over once a round trip had passed, and
// the next write could then reach the chip at once.)
TEST_F(LcdPanelTest, EveryInstructionIsTimedFromItsWritesReturn) {
    class CSlowLink : public CStubD2xx {
    public:
        explicit CSlowLink(tavik_test::CFakeClock& clock) : m_clock(clock) {}
        FT_STATUS Write(FT_HANDLE h, LPVOID p, DWORD n, LPDWORD pn) override {
            m_clock.Advance(1);  // a 1 ms round trip
            return CStubD2xx::Write(h, p, n, pn);
        }
        tavik_test::CFakeClock& m_clock;
    } slow(m_clock);
    tavik::CScopedD2xxBackend backend(&slow);

    struct Case {
        const char* what;
        std::function<BOOL(CLcdPanel&)> first;
        ULONGLONG qwWaitUs;
    };
    const Case cases[] = {
        {"a clear", [](CLcdPanel& p) { return p.Clear(); }, kAfterClearUs},
        {"a character", [](CLcdPanel& p) { return p.WriteData('A'); }, kAfterDataUs},
        {"an address", [](CLcdPanel& p) { return p.Locate(0, 1); }, kAfterShortUs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_clock.Advance(10);
        ASSERT_TRUE(c.first(m_panel));
        const ULONGLONG qwReturned = m_clock.NowUs();
        m_clock.m_sleeps.clear();
        EXPECT_TRUE(m_panel.WriteData('x'));
        EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{c.qwWaitUs, 0}}));
        EXPECT_EQ(qwReturned + c.qwWaitUs + 1000, m_clock.NowUs());
    }
}

// A mode change may overtake bytes still in the chip's buffer: the key read
// and the close wait for the last instruction before they change the mode.
TEST_F(LcdPanelTest, KeyReadAndCloseWaitForTheLastInstruction) {
    struct Case {
        const char* what;
        std::function<void(CLcdPanel&)> then;
    };
    const Case cases[] = {
        {"the key read", [](CLcdPanel& p) { p.ReadKeys(); }},
        {"the close", [](CLcdPanel& p) { p.Close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPanelProbe panel;
        ASSERT_TRUE(panel.Open(0));
        m_clock.Advance(10);
        ASSERT_TRUE(panel.WriteData('x'));
        m_d2xx.ClearCalls();
        m_clock.m_sleeps.clear();
        c.then(panel);
        EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{kAfterDataUs, 0}}));
        EXPECT_EQ(m_d2xx.Calls().at(0).Describe().substr(0, 10), "SetBitMode");
        panel.Close();
    }
}

TEST_F(LcdPanelTest, WaitWaitsAtLeastTheTimeAsked) {
    for (int nMs : {-5, 0}) {
        m_panel.Wait(nMs);
    }
    EXPECT_TRUE(m_clock.m_sleeps.empty());
    // 5 ms is the wake-up's "more than 4.1 ms": it must not be cut short.
    for (int nMs : {1, 5, 11, 100}) {
        m_panel.Wait(nMs);
    }
    EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{1000, 0}, {5000, 0}, {11000, 0}, {100000, 0}}));
}

TEST_F(LcdPanelTest, OpenSendsTheWakeUpSequenceWithItsWaits) {
    EXPECT_TRUE(m_panel.Open(0));

    EXPECT_EQ(m_d2xx.Described(), kOpenCalls);
    for (size_t i = 1; i < m_d2xx.Calls().size(); ++i) {
        EXPECT_EQ(m_d2xx.Calls()[i].hDevice, CStubD2xx::OpenedHandle()) << "call " << i;
    }
    // The key read's mode change once the settling byte is out; then 15 ms
    // after entering bit-bang mode, 5 ms (more than 4.1) after the first
    // nibble 3, 100 ms after the second and the third. On this link that
    // answers at once, the switch to 4 bits (a function set, the nibble's three
    // bytes) and display on then wait for their execution times.
    EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{kAfterSettlingByteUs, 6},
                                        {15000, 9},
                                        {5000, 10},
                                        {100000, 11},
                                        {100000, 12},
                                        {kAfterNibbleUs, 13},
                                        {kAfterShortUs, 14}}));
    EXPECT_TRUE(m_panel.Opened());
    // The clear's time runs from its return.
    EXPECT_EQ(m_panel.ReadyUs(), m_clock.NowUs() + kAfterClearUs);
}

TEST_F(LcdPanelTest, OpenThatDoesNotReachThePanelGivesTheDeviceBack) {
    const Calls kLeaveBitBang = {"SetBitMode(00,00)", "Close"};
    const ULONGLONG kWakeUpUs = kAfterSettlingByteUs + 220000;
    const ULONGLONG kAllWaitsUs = kWakeUpUs + kAfterNibbleUs + kAfterShortUs;
    struct Case {
        const char* what;
        Fn fn;
        int nAfter;       // successful calls of fn before the failing one
        size_t nReached;  // calls of kOpenCalls made, the failing one included
        Calls teardown;   // what follows them
        ULONGLONG qwSleptUs;
    };
    const Case cases[] = {
        {"FT_Open", Fn::Open, 0, 1, {}, 0},
        {"the byte in the normal interface", Fn::Write, 0, 5, {"Close"}, 0},
        {"the change to bit-bang mode", Fn::SetBitMode, 0, 6, {"Close"}, 0},
        // A link that cannot read the keys cannot be relied on to drive the panel.
        {"the key lines turned into inputs", Fn::SetBitMode, 1, 7, kLeaveBitBang,
         kAfterSettlingByteUs},
        {"the key read", Fn::GetBitMode, 0, 8, kLeaveBitBang, kAfterSettlingByteUs},
        {"the key lines turned back", Fn::SetBitMode, 2, 9, kLeaveBitBang, kAfterSettlingByteUs},
        {"the first wake-up nibble", Fn::Write, 1, 10, kLeaveBitBang, kAfterSettlingByteUs + 15000},
        {"the second wake-up nibble", Fn::Write, 2, 11, kLeaveBitBang,
         kAfterSettlingByteUs + 20000},
        {"the switch to 4 bits", Fn::Write, 4, 13, kLeaveBitBang, kWakeUpUs},
        {"display on", Fn::Write, 5, 14, kLeaveBitBang, kWakeUpUs + kAfterNibbleUs},
        {"the clear", Fn::Write, 6, 15, kLeaveBitBang, kAllWaitsUs},
        // Any failure leaves the chip in a state nobody knows.
        {"the reset", Fn::ResetDevice, 0, 2, {"Close"}, 0},
        {"the purge", Fn::Purge, 0, 3, {"Close"}, 0},
        {"the baud rate", Fn::SetBaudRate, 0, 4, {"Close"}, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("failing: ") + c.what);
        m_d2xx.Heal();
        m_d2xx.ClearCalls();
        m_d2xx.FailFrom(c.fn, FT_IO_ERROR, c.nAfter);
        m_clock.Advance(1000);  // the instructions of the case before are done
        const ULONGLONG qwSleptBefore = m_clock.m_qwSleptUs;
        {
            CPanelProbe panel;
            EXPECT_FALSE(panel.Open(0));

            Calls expected(kOpenCalls.begin(), kOpenCalls.begin() + c.nReached);
            expected.insert(expected.end(), c.teardown.begin(), c.teardown.end());
            EXPECT_EQ(m_d2xx.Described(), expected);
            EXPECT_EQ(m_clock.m_qwSleptUs - qwSleptBefore, c.qwSleptUs);
            EXPECT_FALSE(panel.Opened());
            EXPECT_FALSE(panel.LinkHoldsHandle());
            m_d2xx.ClearCalls();
        }
        EXPECT_TRUE(m_d2xx.Calls().empty()) << "destroying the failed panel";
    }
}

TEST_F(LcdPanelTest, OpenAfterAFailedOpenTriesAgain) {
    m_d2xx.FailFrom(Fn::SetBitMode, FT_IO_ERROR);
    EXPECT_FALSE(m_panel.Open(0));
    m_d2xx.Heal();
    m_d2xx.ClearCalls();
    EXPECT_TRUE(m_panel.Open(0));
    EXPECT_EQ(m_d2xx.Described(), kOpenCalls);
}

TEST_F(LcdPanelTest, SecondOpenOnAnOpenPanelDoesNothing) {
    ASSERT_TRUE(m_panel.Open(0));
    m_d2xx.ClearCalls();
    size_t nSleeps = m_clock.m_sleeps.size();
    EXPECT_FALSE(m_panel.Open(0));
    EXPECT_TRUE(m_d2xx.Calls().empty());
    EXPECT_EQ(m_clock.m_sleeps.size(), nSleeps);
    EXPECT_TRUE(m_panel.Opened());
}

TEST_F(LcdPanelTest, CloseLeavesBitBangModeAndClosesOnce) {
    ASSERT_TRUE(m_panel.Open(0));
    m_d2xx.ClearCalls();
    m_panel.Close();
    EXPECT_EQ(m_d2xx.Described(), (Calls{"SetBitMode(00,00)", "Close"}));
    EXPECT_FALSE(m_panel.Opened());
    EXPECT_FALSE(m_panel.LinkHoldsHandle());

    m_d2xx.ClearCalls();
    m_panel.Close();
    EXPECT_TRUE(m_d2xx.Calls().empty());

    // And it opens again from the start.
    EXPECT_TRUE(m_panel.Open(0));
    EXPECT_EQ(m_d2xx.Described(), kOpenCalls);
}

TEST_F(LcdPanelTest, NeverOpenedPanelMakesNoCall) {
    {
        CPanelProbe panel;
        panel.Close();
    }
    EXPECT_TRUE(m_d2xx.Calls().empty());
}

TEST_F(LcdPanelTest, FailedCloseStillClosesThePanelAndTheLinkRetriesOnDestruction) {
    {
        CPanelProbe panel;
        ASSERT_TRUE(panel.Open(0));
        m_d2xx.FailFrom(Fn::SetBitMode, FT_IO_ERROR);
        m_d2xx.FailFrom(Fn::Close, FT_IO_ERROR);
        m_d2xx.ClearCalls();
        panel.Close();
        EXPECT_EQ(m_d2xx.Described(),
                  (Calls{"SetBitMode(00,00)", "SetBitMode(00,00)", "SetBitMode(00,00)", "Close"}));
        EXPECT_FALSE(panel.Opened());
        EXPECT_TRUE(panel.LinkHoldsHandle());
        m_d2xx.ClearCalls();
        m_d2xx.Heal();
    }
    EXPECT_EQ(m_d2xx.Described(), (Calls{"Close"}));
}

// A change back to the normal interface that the chip refuses at Close is
// tried again, 10 ms later, three times in all; a panel lost to a failed call
// tries it once (the chip is most likely gone).
TEST_F(LcdPanelTest, CloseTriesTheChangeBackAgain) {
    const Calls kReset = {"SetBitMode(00,00)"};
    struct Case {
        const char* what;
        int nFailures;  // of the mode change
        int nTries;
        ULONGLONG qwSleptUs;
    };
    const Case cases[] = {
        {"refused once", 1, 2, 10000},
        {"refused twice", 2, 3, 20000},
        {"refused for good", -1, 3, 20000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.Heal();
        CPanelProbe panel;
        ASSERT_TRUE(panel.Open(0));
        m_clock.Advance(1000);
        m_d2xx.ClearCalls();
        m_d2xx.FailFrom(Fn::SetBitMode, FT_IO_ERROR);
        int nModeChanges = 0;
        m_d2xx.m_onCall = [&](const tavik_test::RecordedCall& call, size_t) {
            if (call.fn == Fn::SetBitMode && ++nModeChanges > c.nFailures && c.nFailures >= 0)
                m_d2xx.Heal();
        };
        const ULONGLONG qwSleptBefore = m_clock.m_qwSleptUs;
        panel.Close();
        m_d2xx.m_onCall = nullptr;
        Calls expected(static_cast<size_t>(c.nTries), kReset[0]);
        expected.push_back("Close");
        EXPECT_EQ(m_d2xx.Described(), expected);
        EXPECT_EQ(m_clock.m_qwSleptUs - qwSleptBefore, c.qwSleptUs);
        EXPECT_FALSE(panel.Opened());
    }

    m_d2xx.Heal();
    ASSERT_TRUE(m_panel.Open(0));
    m_d2xx.ClearCalls();
    m_d2xx.FailFrom(Fn::Write, FT_IO_ERROR);
    m_d2xx.FailFrom(Fn::SetBitMode, FT_IO_ERROR);
    EXPECT_FALSE(m_panel.Clear());
    EXPECT_EQ(m_d2xx.Described(),
              (Calls{"Write(00 20 00 01 21 01)", "SetBitMode(00,00)", "Close"}));
}

TEST_F(LcdPanelTest, WriteStringSendsOneWritePerByteAndStopsAtTheFirstFailure) {
    struct Case {
        const char* what;
        LPCSTR psz;
        int nFailAt;  // index of the write that fails; -1: none
        BOOL bResult;
        Calls writes;
    };
    const Case cases[] = {
        {"empty", "", -1, TRUE, {}},
        {"null", nullptr, -1, TRUE, {}},
        {"all sent",
         "CPU",
         -1,
         TRUE,
         {"Write(14 34 14 13 33 13)", "Write(15 35 15 10 30 10)", "Write(15 35 15 15 35 15)"}},
        // Bytes above 0x7F go out as they are: the character ROM decides their look.
        {"8-bit byte", "\xB1", -1, TRUE, {"Write(1b 3b 1b 11 31 11)"}},
        {"fails on the first", "CPU", 0, FALSE, {"Write(14 34 14 13 33 13)"}},
        {"fails mid-string",
         "CPU",
         1,
         FALSE,
         {"Write(14 34 14 13 33 13)", "Write(15 35 15 10 30 10)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.Heal();
        m_d2xx.ClearCalls();
        if (c.nFailAt >= 0) m_d2xx.FailFrom(Fn::Write, FT_IO_ERROR, c.nFailAt);
        EXPECT_EQ(m_panel.WriteString(c.psz), c.bResult);
        EXPECT_EQ(m_d2xx.Described(), c.writes);
    }
}

TEST_F(LcdPanelTest, DefineGlyphsSetsTheAddressThenSendsEachRowAndStopsAtTheFirstFailure) {
    const BYTE rows[16] = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00,
                           0x1F, 0x19, 0x19, 0x19, 0x19, 0x19, 0x1F, 0x00};
    struct Case {
        const char* what;
        int nFirst, nRows;
        int nFailAt;  // index of the write that fails; -1: none
        BOOL bResult;
        int nWrites;
    };
    const Case cases[] = {
        {"two glyphs", 2, 16, -1, TRUE, 17},       {"no rows", 2, 0, -1, TRUE, 1},
        {"a negative count", 2, -3, -1, TRUE, 1},  {"the address fails", 2, 16, 0, FALSE, 1},
        {"fails mid-block", 2, 16, 10, FALSE, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.Heal();
        m_d2xx.ClearCalls();
        if (c.nFailAt >= 0) m_d2xx.FailFrom(Fn::Write, FT_IO_ERROR, c.nFailAt);
        EXPECT_EQ(m_panel.DefineGlyphs(c.nFirst, rows, c.nRows), c.bResult);
        ASSERT_EQ(m_d2xx.Count(Fn::Write), c.nWrites);
        EXPECT_EQ(m_d2xx.Calls().size(), static_cast<size_t>(c.nWrites));
        // Glyph 2 starts at glyph-memory address 0x10: instruction 0x50.
        EXPECT_EQ(m_d2xx.Calls()[0].Describe(), "Write(05 25 05 00 20 00)");
        for (int i = 1; i < c.nWrites; ++i) {
            BYTE v = rows[i - 1];
            std::vector<BYTE> framed = {
                static_cast<BYTE>(0x10 | v >> 4),     static_cast<BYTE>(0x30 | v >> 4),
                static_cast<BYTE>(0x10 | v >> 4),     static_cast<BYTE>(0x10 | (v & 0x0F)),
                static_cast<BYTE>(0x30 | (v & 0x0F)), static_cast<BYTE>(0x10 | (v & 0x0F))};
            EXPECT_EQ(m_d2xx.Calls()[i].bytes, framed) << "row " << i - 1;
        }
    }
}

TEST_F(LcdPanelTest, ReadKeysTurnsTheDataPinsIntoInputsReadsAndTurnsThemBack) {
    const Calls kRead = {"SetBitMode(f0,01)", "GetBitMode", "SetBitMode(ff,01)"};
    const Calls kGiveUp = {"SetBitMode(00,00)", "Close"};
    struct Case {
        const char* what;
        Fn fn;  // the call that fails; Fn::Open for none
        int nAfter;
        int nKeys;
        size_t nReached;  // calls of kRead made, the failing one included
        bool bLost;
    };
    const Case cases[] = {
        {"pins read", Fn::Open, 0, 0x05, 3, false},  // only the key lines count
        {"the read fails", Fn::GetBitMode, 0, -1, 2, true},
        // With the data pins still outputs the read would be the last nibble written.
        {"the change to inputs fails", Fn::SetBitMode, 0, -1, 1, true},
        // Left as inputs, the data pins would take the next instruction; the
        // lines were read before, and stand.
        {"turning them back fails", Fn::SetBitMode, 1, 0x05, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.Heal();
        CPanelProbe panel;
        ASSERT_TRUE(panel.Open(0));
        m_d2xx.ClearCalls();
        m_stub.m_nPins = 0xA5;
        if (c.fn != Fn::Open) m_d2xx.FailFrom(c.fn, FT_IO_ERROR, c.nAfter);
        EXPECT_EQ(panel.ReadKeys(), c.nKeys);
        Calls expected(kRead.begin(), kRead.begin() + c.nReached);
        if (c.bLost) expected.insert(expected.end(), kGiveUp.begin(), kGiveUp.end());
        EXPECT_EQ(m_d2xx.Described(), expected);
        EXPECT_EQ(panel.IsLost(), c.bLost);
        m_d2xx.Heal();
        panel.Close();
    }
}

// After a failed call the panel is given up: the chip back in its normal
// interface if it still answers, the handle closed, and nothing more sent
// until it is opened again, however the failure came.
TEST_F(LcdPanelTest, AFailedCallGivesThePanelUpUntilItIsOpenedAgain) {
    ASSERT_TRUE(m_panel.Open(0));
    m_d2xx.ClearCalls();
    m_d2xx.FailOnce(Fn::Write, FT_IO_ERROR, 2);

    EXPECT_FALSE(m_panel.WriteString("Hello"));
    EXPECT_EQ(m_d2xx.Described(),
              (Calls{"Write(14 34 14 18 38 18)", "Write(16 36 16 15 35 15)",
                     "Write(16 36 16 1c 3c 1c)", "SetBitMode(00,00)", "Close"}));
    EXPECT_TRUE(m_panel.IsLost());
    EXPECT_FALSE(m_panel.Opened());

    m_d2xx.ClearCalls();
    EXPECT_FALSE(m_panel.Clear());
    EXPECT_FALSE(m_panel.WriteString("more"));
    EXPECT_FALSE(m_panel.DefineGlyphs(0, reinterpret_cast<const BYTE*>("12345678"), 8));
    EXPECT_EQ(m_panel.ReadKeys(), -1);
    m_panel.Close();
    EXPECT_TRUE(m_d2xx.Calls().empty()) << "no call while the panel is given up";

    EXPECT_TRUE(m_panel.Open(0));
    EXPECT_EQ(m_d2xx.Described(), kOpenCalls);
    EXPECT_FALSE(m_panel.IsLost());
    m_d2xx.ClearCalls();
    EXPECT_TRUE(m_panel.WriteData('!'));
    EXPECT_EQ(m_d2xx.Count(Fn::Write), 1);
}

}  // namespace
