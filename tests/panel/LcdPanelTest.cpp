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

// The pin clock: at its fastest 16 bytes per baud period, 614,400 a second at
// 38400 (1.63 us a byte); at its slowest 4, 153,600 a second (6.51 us).
//
// A short instruction is held on the pins for its execution time at the
// slowest oscillator (190 kHz against the datasheet's 270), counted at the
// fastest pin clock, with a byte to spare for an uneven clock: 53 us for a
// command (34 copies of its last byte), 62 us for a data write (37 us and
// the address counter's update, 6 us: 40 copies).
//
// The latest a write's bytes are out, from its return, at the slowest pin
// clock with a period to spare: a write of n bytes takes n + 1 periods.
constexpr ULONGLONG kClearOutUs = 46;        // six bytes
constexpr ULONGLONG kCommandOutUs = 267;     // six and 34
constexpr ULONGLONG kDataOutUs = 306;        // six and 40
constexpr ULONGLONG kNibbleOutUs = 27;       // a wake-up nibble's three bytes
constexpr ULONGLONG kHeldNibbleOutUs = 248;  // the switch to 4 bits: three and 34
constexpr ULONGLONG kSettlingByteOutUs = 14;
// A clear or home takes 2175 us at 190 kHz; the next instruction waits for it
// on the host.
constexpr ULONGLONG kClearUs = 2175;
constexpr ULONGLONG kAfterClearUs = kClearOutUs + kClearUs;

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
    "Write(02 22 02 +34)",           // to the 4-bit interface
    "Write(00 20 00 0c 2c 0c +34)",  // display on, cursor and blink off
    "Write(00 20 00 01 21 01)",      // clear
};

// The stub answers at once: a link with no latency at all, so every wait the
// driver keeps on the host shows as a sleep.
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

// Six pin bytes, high nibble first, each strobed on E; a short instruction
// then holds its last byte (E low) in the same write.
TEST_F(LcdPanelTest, InstructionsAreFramedIntoSixPinBytesInOneWrite) {
    struct Case {
        const char* what;
        std::function<BOOL(CLcdPanel&)> send;
        const char* write;  // nullptr: nothing may be sent
    };
    const Case cases[] = {
        {"Clear", [](CLcdPanel& p) { return p.Clear(); }, "Write(00 20 00 01 21 01)"},
        {"home", [](CLcdPanel& p) { return p.Command(LCD_HOME, 0); }, "Write(00 20 00 02 22 02)"},
        // RS high on every byte of a character, its hold included.
        {"WriteData(0x43)", [](CLcdPanel& p) { return p.WriteData(0x43); },
         "Write(14 34 14 13 33 13 +40)"},
        {"Locate(9, 1) is 0xC9", [](CLcdPanel& p) { return p.Locate(9, 1); },
         "Write(0c 2c 0c 09 29 09 +34)"},
        {"Locate(0, 1) is 0xC0", [](CLcdPanel& p) { return p.Locate(0, 1); },
         "Write(0c 2c 0c 00 20 00 +34)"},
        {"Locate(15, 0) is 0x8F", [](CLcdPanel& p) { return p.Locate(15, 0); },
         "Write(08 28 08 0f 2f 0f +34)"},
        // The mask keeps an argument out of the instruction's own bits.
        {"display control 0xFF is 0x0F",
         [](CLcdPanel& p) { return p.Command(LCD_DISPLAY_CONTROL, 0xFF); },
         "Write(00 20 00 0f 2f 0f +34)"},
        {"glyph address 0xFF is 0x7F", [](CLcdPanel& p) { return p.Command(LCD_SET_CGRAM, 0xFF); },
         "Write(07 27 07 0f 2f 0f +34)"},
        {"data 0xFF", [](CLcdPanel& p) { return p.Command(LCD_WRITE_DATA, 0xFF); },
         "Write(1f 3f 1f 1f 3f 1f +40)"},
        {"row -1 is rejected", [](CLcdPanel& p) { return p.Command(-1, 0x41); }, nullptr},
        {"row 9 is rejected", [](CLcdPanel& p) { return p.Command(9, 0x41); }, nullptr},
        {"a row the panel lacks", [](CLcdPanel& p) { return p.Locate(0, 2); }, nullptr},
        {"a row before the first", [](CLcdPanel& p) { return p.Locate(0, -1); }, nullptr},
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

// A short instruction's hold keeps the next off the controller however soon
// it is written: no wait on the host. After a clear or a home the next waits
// for it on the host, at the slowest oscillator, from the latest its bytes
// can be out on the pins.
TEST_F(LcdPanelTest, OnlyALongInstructionIsWaitedForOnTheHost) {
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
        // Its bytes queue behind the holds of those before it: its time runs
        // from the end of theirs.
        {"after a clear behind a row's bytes",
         [](CLcdPanel& p) { return p.Locate(0, 1) && p.WriteString("ab") && p.Clear(); }, 0,
         kCommandOutUs + 2 * kDataOutUs + kAfterClearUs},
        {"after a character", [](CLcdPanel& p) { return p.WriteData('A'); }, 0, 0},
        {"after an address", [](CLcdPanel& p) { return p.Locate(3, 1); }, 0, 0},
        {"after display control",
         [](CLcdPanel& p) { return p.Command(LCD_DISPLAY_CONTROL, LCD_DISPLAY_ON); }, 0, 0},
        {"after glyph data", [](CLcdPanel& p) { return p.Command(LCD_WRITE_DATA, 0x1F); }, 0, 0},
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
// end of its round trip: however long the round trip, the wait after a clear
// runs from its return. (Timed from its start, the wait would have been
// partly over by then, and the next write could reach the chip too soon.)
TEST_F(LcdPanelTest, AClearIsTimedFromItsWritesReturn) {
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

    m_clock.Advance(10);
    ASSERT_TRUE(m_panel.Clear());
    const ULONGLONG qwReturned = m_clock.NowUs();
    m_clock.m_sleeps.clear();
    EXPECT_TRUE(m_panel.WriteData('x'));
    EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{kAfterClearUs, 0}}));
    EXPECT_EQ(qwReturned + kAfterClearUs + 1000, m_clock.NowUs());
}

// A mode change may overtake bytes still in the chip's buffer: the key read
// and the close wait until every byte written can be out at the slowest pin
// clock, holds included; the controller's own time is no concern of theirs,
// as E stays low.
TEST_F(LcdPanelTest, KeyReadAndCloseWaitForTheBytesStillInTheChip) {
    struct Then {
        const char* what;
        std::function<void(CLcdPanel&)> then;
    };
    const Then thens[] = {
        {"the key read", [](CLcdPanel& p) { p.ReadKeys(); }},
        {"the close", [](CLcdPanel& p) { p.Close(); }},
    };
    struct Before {
        const char* what;
        std::function<BOOL(CLcdPanel&)> send;
        ULONGLONG qwWaitUs;
    };
    const Before befores[] = {
        {"a character", [](CLcdPanel& p) { return p.WriteData('x'); }, kDataOutUs},
        {"a row of five", [](CLcdPanel& p) { return p.WriteString("Hello"); }, 5 * kDataOutUs},
        {"a clear", [](CLcdPanel& p) { return p.Clear(); }, kClearOutUs},
    };
    for (const Then& t : thens) {
        for (const Before& b : befores) {
            SCOPED_TRACE(std::string(t.what) + " after " + b.what);
            CPanelProbe panel;
            ASSERT_TRUE(panel.Open(0));
            m_clock.Advance(10);
            ASSERT_TRUE(b.send(panel));
            m_d2xx.ClearCalls();
            m_clock.m_sleeps.clear();
            t.then(panel);
            EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{b.qwWaitUs, 0}}));
            EXPECT_EQ(m_d2xx.Calls().at(0).Describe().substr(0, 10), "SetBitMode");
            panel.Close();
        }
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
    // nibble 3, 100 ms after the second and the third, each from when the
    // nibble is out on the pins. The switch to 4 bits and display on are
    // held on the pins.
    EXPECT_EQ(m_clock.m_sleeps, (Sleeps{{kSettlingByteOutUs, 6},
                                        {15000, 9},
                                        {5000 + kNibbleOutUs, 10},
                                        {100000 + kNibbleOutUs, 11},
                                        {100000 + kNibbleOutUs, 12}}));
    EXPECT_TRUE(m_panel.Opened());
    // The clear's time runs from the latest its bytes can be out, behind the
    // holds before it.
    EXPECT_EQ(m_panel.ReadyUs(),
              m_clock.NowUs() + kHeldNibbleOutUs + kCommandOutUs + kAfterClearUs);
}

TEST_F(LcdPanelTest, OpenThatDoesNotReachThePanelGivesTheDeviceBack) {
    const Calls kLeaveBitBang = {"SetBitMode(00,00)", "Close"};
    // The change back to the normal interface, too, waits for the bytes
    // still in the chip, a failed write's included.
    const ULONGLONG kBeforeTheNibblesUs = kSettlingByteOutUs + 15000;
    const ULONGLONG kWakeUpUs = kBeforeTheNibblesUs + 205000 + 3 * kNibbleOutUs;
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
         kSettlingByteOutUs},
        {"the key read", Fn::GetBitMode, 0, 8, kLeaveBitBang, kSettlingByteOutUs},
        {"the key lines turned back", Fn::SetBitMode, 2, 9, kLeaveBitBang, kSettlingByteOutUs},
        {"the first wake-up nibble", Fn::Write, 1, 10, kLeaveBitBang,
         kBeforeTheNibblesUs + kNibbleOutUs},
        {"the second wake-up nibble", Fn::Write, 2, 11, kLeaveBitBang,
         kBeforeTheNibblesUs + 5000 + 2 * kNibbleOutUs},
        {"the switch to 4 bits", Fn::Write, 4, 13, kLeaveBitBang, kWakeUpUs + kHeldNibbleOutUs},
        {"display on", Fn::Write, 5, 14, kLeaveBitBang,
         kWakeUpUs + kHeldNibbleOutUs + kCommandOutUs},
        {"the clear", Fn::Write, 6, 15, kLeaveBitBang,
         kWakeUpUs + kHeldNibbleOutUs + kCommandOutUs + kClearOutUs},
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
         {"Write(14 34 14 13 33 13 +40)", "Write(15 35 15 10 30 10 +40)",
          "Write(15 35 15 15 35 15 +40)"}},
        // Bytes above 0x7F go out as they are: the character ROM decides their look.
        {"8-bit byte", "\xB1", -1, TRUE, {"Write(1b 3b 1b 11 31 11 +40)"}},
        {"fails on the first", "CPU", 0, FALSE, {"Write(14 34 14 13 33 13 +40)"}},
        {"fails mid-string",
         "CPU",
         1,
         FALSE,
         {"Write(14 34 14 13 33 13 +40)", "Write(15 35 15 10 30 10 +40)"}},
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
        EXPECT_EQ(m_d2xx.Calls()[0].Describe(), "Write(05 25 05 00 20 00 +34)");
        for (int i = 1; i < c.nWrites; ++i) {
            BYTE v = rows[i - 1];
            std::vector<BYTE> framed = {
                static_cast<BYTE>(0x10 | v >> 4),     static_cast<BYTE>(0x30 | v >> 4),
                static_cast<BYTE>(0x10 | v >> 4),     static_cast<BYTE>(0x10 | (v & 0x0F)),
                static_cast<BYTE>(0x30 | (v & 0x0F)), static_cast<BYTE>(0x10 | (v & 0x0F))};
            framed.insert(framed.end(), 40, framed.back());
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
              (Calls{"Write(14 34 14 18 38 18 +40)", "Write(16 36 16 15 35 15 +40)",
                     "Write(16 36 16 1c 3c 1c +40)", "SetBitMode(00,00)", "Close"}));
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
