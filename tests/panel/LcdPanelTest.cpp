// CLcdPanel against a recording D2XX: the exact pin bytes, the order of the
// calls, the waits, the pacing and what happens when a call fails.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "panel/LcdPanel.h"
#include "tests/panel/PanelProbe.h"
#include "tests/panel/RecordingD2xx.h"

namespace {

using paneltest::CPanelProbe;
using paneltest::CRecordingD2xx;
using paneltest::CScopedClock;
using paneltest::CSleepLogClock;
using paneltest::Fn;
using paneltest::SleepRecord;
using Calls = std::vector<std::string>;

// Everything a successful Open sends, in order.
const Calls kOpenCalls = {
    "Open(0)",
    "ResetDevice",
    "Purge(3)",
    "SetBaudRate(38400)",
    "Write(00)",          // still the serial line
    "SetBitMode(ff,01)",  // all pins outputs, bit-bang
    "Write(03 23 03)",    // wake-up nibble 3, three times
    "Write(03 23 03)",
    "Write(03 23 03)",
    "Write(02 22 02)",           // to the 4-bit interface
    "Write(00 20 00 0c 2c 0c)",  // display on, cursor and blink off
    "Write(00 20 00 01 21 01)",  // clear
};

class LcdPanelTest : public ::testing::Test {
protected:
    static constexpr DWORD kStart = 5000;

    CRecordingD2xx m_d2xx;
    tavik::CScopedD2xxBackend m_backend{&m_d2xx};
    CSleepLogClock m_clock{kStart, [this] { return m_d2xx.Calls().size(); }};
    CScopedClock m_scopedClock{&m_clock};
    CPanelProbe m_panel;  // after the clock: it takes its first time stamp from it
};

TEST_F(LcdPanelTest, InstructionsAreFramedIntoSixPinBytesInOneWrite) {
    struct Case {
        const char* what;
        std::function<BOOL(CLcdPanel&)> send;
        const char* write;  // nullptr: nothing may be sent
        DWORD dwWaitMs;     // the pacing left for the next instruction
    };
    const Case cases[] = {
        {"Clear", [](CLcdPanel& p) { return p.Clear(); }, "Write(00 20 00 01 21 01)", 1},
        // RS high on all six bytes of a character.
        {"WriteData(0x43)", [](CLcdPanel& p) { return p.WriteData(0x43); },
         "Write(14 34 14 13 33 13)", 1},
        {"Locate(9, 1) is 0xC9", [](CLcdPanel& p) { return p.Locate(9, 1); },
         "Write(0c 2c 0c 09 29 09)", 0},
        {"Locate(0, 1) is 0xC0", [](CLcdPanel& p) { return p.Locate(0, 1); },
         "Write(0c 2c 0c 00 20 00)", 0},
        {"Locate(15, 0) is 0x8F", [](CLcdPanel& p) { return p.Locate(15, 0); },
         "Write(08 28 08 0f 2f 0f)", 0},
        // The mask keeps an argument out of the instruction's own bits.
        {"display control 0xFF is 0x0F",
         [](CLcdPanel& p) { return p.Command(LCD_DISPLAY_CONTROL, 0xFF); },
         "Write(00 20 00 0f 2f 0f)", 0},
        {"glyph address 0xFF is 0x7F", [](CLcdPanel& p) { return p.Command(LCD_SET_CGRAM, 0xFF); },
         "Write(07 27 07 0f 2f 0f)", 0},
        {"data 0xFF", [](CLcdPanel& p) { return p.Command(LCD_WRITE_DATA, 0xFF); },
         "Write(1f 3f 1f 1f 3f 1f)", 1},
        {"row -1 is rejected", [](CLcdPanel& p) { return p.Command(-1, 0x41); }, nullptr, 0},
        {"row 9 is rejected", [](CLcdPanel& p) { return p.Command(9, 0x41); }, nullptr, 0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.ClearCalls();
        // A pacing state that a rejected row must leave alone, already satisfied.
        m_panel.LastTime() = m_clock.m_dwNow - 100;
        m_panel.WaitMs() = 7;
        m_clock.Advance(3);

        BOOL bSent = c.send(m_panel);

        if (c.write) {
            EXPECT_TRUE(bSent);
            EXPECT_EQ(m_d2xx.Described(), Calls{c.write});
            EXPECT_EQ(m_panel.LastTime(), m_clock.m_dwNow);
            EXPECT_EQ(m_panel.WaitMs(), c.dwWaitMs);
        } else {
            EXPECT_FALSE(bSent);
            EXPECT_TRUE(m_d2xx.Calls().empty());
            EXPECT_EQ(m_panel.LastTime(), m_clock.m_dwNow - 103);
            EXPECT_EQ(m_panel.WaitMs(), 7u);
        }
    }
    EXPECT_TRUE(m_clock.m_sleeps.empty());
}

TEST_F(LcdPanelTest, FailedWriteLeavesThePacingAtTheLastSuccess) {
    m_panel.LastTime() = 1234;
    m_panel.WaitMs() = 0;
    m_d2xx.FailFrom(Fn::Write, FT_IO_ERROR);
    EXPECT_FALSE(m_panel.Clear());
    EXPECT_EQ(m_d2xx.Count(Fn::Write), 1);
    EXPECT_EQ(m_panel.LastTime(), 1234u);
    EXPECT_EQ(m_panel.WaitMs(), 0u);
}

TEST_F(LcdPanelTest, PacingMeasuresTheTimeSinceTheLastInstruction) {
    struct Case {
        const char* what;
        DWORD dwLast, dwNow, dwWaitMs;
        std::vector<SleepRecord> sleeps;
    };
    // The waits the table asks for are too short to sleep; longer ones are set
    // here to make the measured interval visible.
    const Case cases[] = {
        {"across the wrap, still waiting", 0xFFFFFFF0u, 0x00000010u, 50, {{18, 0}}},
        {"across the wrap, wait just over", 0xFFFFFFF0u, 0x00000010u, 32, {}},
        {"a long time later, not a negative interval", 0x00000010u, 0xFFFFFFF0u, 50, {}},
        {"remaining 11 ms sleeps", 1000, 1009, 20, {{11, 0}}},
        {"remaining 10 ms or less does not", 1000, 1010, 20, {}},
        {"the table's own 1 ms does not", 1000, 1000, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.ClearCalls();
        m_clock.m_sleeps.clear();
        m_clock.m_dwNow = c.dwNow;
        m_panel.LastTime() = c.dwLast;
        m_panel.WaitMs() = c.dwWaitMs;

        EXPECT_TRUE(m_panel.Clear());

        EXPECT_EQ(m_clock.m_sleeps, c.sleeps);
        EXPECT_EQ(m_d2xx.Count(Fn::Write), 1);
        // The stamp is taken after the write, past any sleep.
        EXPECT_EQ(m_panel.LastTime(), m_clock.m_dwNow);
        EXPECT_EQ(m_panel.WaitMs(), 1u);
    }
}

TEST_F(LcdPanelTest, WaitSleepsOnlyForMoreThanTenMilliseconds) {
    for (int nMs : {-5, 0, 1, 10}) {
        m_panel.Wait(nMs);
    }
    EXPECT_TRUE(m_clock.m_sleeps.empty());
    m_panel.Wait(11);
    m_panel.Wait(100);
    EXPECT_EQ(m_clock.m_sleeps, (std::vector<SleepRecord>{{11, 0}, {100, 0}}));
}

TEST_F(LcdPanelTest, OpenSendsTheWakeUpSequenceWithItsWaits) {
    EXPECT_TRUE(m_panel.Open(0));

    EXPECT_EQ(m_d2xx.Described(), kOpenCalls);
    for (size_t i = 1; i < m_d2xx.Calls().size(); ++i) {
        EXPECT_EQ(m_d2xx.Calls()[i].hDevice, CRecordingD2xx::OpenedHandle()) << "call " << i;
    }
    // 15 ms after entering bit-bang mode, 100 ms after the second and the third nibble 3;
    // the 5 ms between the first two is too short to sleep.
    EXPECT_EQ(m_clock.m_sleeps, (std::vector<SleepRecord>{{15, 6}, {100, 8}, {100, 9}}));
    EXPECT_TRUE(m_panel.Opened());
    EXPECT_EQ(m_panel.LastTime(), kStart + 215);
    EXPECT_EQ(m_panel.WaitMs(), 1u);  // the clear's
}

TEST_F(LcdPanelTest, OpenThatDoesNotReachThePanelGivesTheDeviceBack) {
    const Calls kLeaveBitBang = {"SetBitMode(00,00)", "Close"};
    struct Case {
        const char* what;
        Fn fn;
        int nAfter;       // successful calls of fn before the failing one
        BOOL bOpened;     // what Open returns
        size_t nReached;  // calls of kOpenCalls made, the failing one included
        Calls teardown;   // what follows them
        DWORD dwSlept;
    };
    const Case cases[] = {
        {"FT_Open", Fn::Open, 0, FALSE, 1, {}, 0},
        {"the byte in the normal interface", Fn::Write, 0, FALSE, 5, {"Close"}, 0},
        {"the change to bit-bang mode", Fn::SetBitMode, 0, FALSE, 6, {"Close"}, 0},
        {"the first wake-up nibble", Fn::Write, 1, FALSE, 7, kLeaveBitBang, 15},
        {"the second wake-up nibble", Fn::Write, 2, FALSE, 8, kLeaveBitBang, 15},
        {"the switch to 4 bits", Fn::Write, 4, FALSE, 10, kLeaveBitBang, 215},
        {"display on", Fn::Write, 5, FALSE, 11, kLeaveBitBang, 215},
        {"the clear", Fn::Write, 6, FALSE, 12, kLeaveBitBang, 215},
        // Before the first write only FT_Open's status counts.
        {"the reset", Fn::ResetDevice, 0, TRUE, 12, {}, 215},
        {"the purge", Fn::Purge, 0, TRUE, 12, {}, 215},
        {"the baud rate", Fn::SetBaudRate, 0, TRUE, 12, {}, 215},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("failing: ") + c.what);
        m_d2xx.Heal();
        m_d2xx.ClearCalls();
        m_d2xx.FailFrom(c.fn, FT_IO_ERROR, c.nAfter);
        DWORD dwSleptBefore = m_clock.m_dwSlept;
        {
            CPanelProbe panel;
            EXPECT_EQ(panel.Open(0), c.bOpened);

            Calls expected(kOpenCalls.begin(), kOpenCalls.begin() + c.nReached);
            expected.insert(expected.end(), c.teardown.begin(), c.teardown.end());
            EXPECT_EQ(m_d2xx.Described(), expected);
            EXPECT_EQ(m_clock.m_dwSlept - dwSleptBefore, c.dwSlept);
            EXPECT_EQ(panel.Opened(), c.bOpened);
            EXPECT_EQ(panel.LinkHoldsHandle(), c.bOpened);
            m_d2xx.ClearCalls();
            if (c.bOpened) panel.Close();
        }
        if (!c.bOpened) {
            EXPECT_TRUE(m_d2xx.Calls().empty()) << "destroying the failed panel";
        }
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
        EXPECT_EQ(m_d2xx.Described(), (Calls{"SetBitMode(00,00)", "Close"}));
        EXPECT_FALSE(panel.Opened());
        EXPECT_TRUE(panel.LinkHoldsHandle());
        m_d2xx.Heal();
    }
    EXPECT_EQ(m_d2xx.Described(), (Calls{"SetBitMode(00,00)", "Close", "Close"}));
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
    struct Case {
        const char* what;
        Fn fn;  // the call that fails; Fn::Open for none
        int nAfter;
        int nKeys;
    };
    const Case cases[] = {
        {"pins read", Fn::Open, 0, 0x05},  // only the key lines count
        {"the read fails", Fn::GetBitMode, 0, -1},
        // With the data pins still outputs the read would be the last nibble written.
        {"the change to inputs fails", Fn::SetBitMode, 0, -1},
        {"turning them back fails", Fn::SetBitMode, 1, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_d2xx.Heal();
        m_d2xx.ClearCalls();
        m_d2xx.m_nPins = 0xA5;
        if (c.fn != Fn::Open) m_d2xx.FailFrom(c.fn, FT_IO_ERROR, c.nAfter);
        EXPECT_EQ(m_panel.ReadKeys(), c.nKeys);
        EXPECT_EQ(m_d2xx.Described(), kRead);
    }
}

}  // namespace
