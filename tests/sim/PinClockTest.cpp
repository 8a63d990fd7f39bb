// The chip's pin clock: 16 pin bytes a baud period as FTDI's application
// notes give it, or the 4 and 5 that parts have been measured at; drawn per
// chip type by a seeded link. And runs of equal pin bytes, as a driver sends
// them to let the pin clock keep its short waits: one level held for the
// run's length, with the same outcome as when every byte is taken alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/sim/ModuleBench.h"

namespace {

using sim::CEmulatedPanel;
using sim_test::CModuleBench;
using sim_test::Pins;
using sim_test::operator+;

constexpr uint64_t kBaud = 38400;

// When byte n of a write reaches the pins at nFactor pin bytes a baud period.
uint64_t ByteAtNs(uint64_t n, int nFactor) { return n * 1000000000u / (nFactor * kBaud); }
uint64_t ScaledNs(uint64_t qwUs, int nKHz) { return (qwUs * 1000 * 270 + nKHz - 1) / nKHz; }

TEST(PinClockTest, BytesReachThePinsAtThePinClocksRate) {
    for (int nFactor : {16, 5, 4}) {
        SCOPED_TRACE(std::to_string(nFactor) + " x baud");
        CModuleBench b;
        b.panel.SetPinClockFactor(nFactor);
        EXPECT_EQ(nFactor, b.panel.PinClockFactor());
        b.Ready(0, 0x28);
        b.panel.SetLinkLatencyUs(0);
        // A data write: the controller starts on it when E falls the second
        // time, at byte 5, and is busy for 37 us and the address update.
        const uint64_t qwStart = b.clock.NowNs();
        b.Write(b.Byte('a', true) + Pins(100, b.Bus('a' & 0x0F, true)));
        EXPECT_EQ(qwStart + ByteAtNs(106, nFactor), b.panel.PinsDoneAtNs());
        EXPECT_EQ(qwStart + ByteAtNs(5, nFactor) + ScaledNs(37, 270) + (1500000 + 269) / 270,
                  b.panel.ControllerReadyAtNs());
        // The next write's bytes queue behind the last.
        b.Write(b.Byte('b', true));
        EXPECT_EQ(qwStart + ByteAtNs(106, nFactor) + ByteAtNs(6, nFactor), b.panel.PinsDoneAtNs());
        b.Settle();
        EXPECT_EQ("ab              ", b.panel.RowPicture(0));
        EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
    }
}

// Idle bytes counted at 16 pin bytes a baud period hold off the next
// instruction long enough at 16; at 4 they hold it off four times as long, so
// the fault a short pad makes at 16 is gone at 4, and the one at 4 is worse
// at 16.
TEST(PinClockTest, IdleBytesLastLongerOnASlowerPinClock) {
    // 37 us at 190 kHz and the address update: about 61 us, which the next
    // instruction's first fall must come after: 35 idle bytes at 16 x baud,
    // 7 at 4, 9 at 5.
    const struct {
        int nFactor;
        int nIdle;
        bool bInTime;
    } cases[] = {
        {16, 37, true}, {16, 30, false}, {4, 30, true}, {4, 8, true}, {4, 6, false}, {5, 4, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nIdle) + " idle bytes at " + std::to_string(c.nFactor) +
                     " x baud");
        CModuleBench b;
        b.panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
        b.panel.SetPinClockFactor(c.nFactor);
        b.Ready(0, 0x28);
        b.SendByte(0x80);
        const BYTE nIdle = b.Bus('x' & 0x0F, true);
        b.Send(b.Byte('x', true) + Pins(static_cast<size_t>(c.nIdle), nIdle) + b.Byte('y', true));
        EXPECT_EQ(c.bInTime, b.panel.Violations().empty()) << b.AllViolations();
        EXPECT_EQ(c.bInTime, b.panel.RowPicture(0) == "xy              ") << b.panel.Picture();
    }
}

// A seeded link draws its pin clock from those the chip type has been found
// to have; the same seed and type always draw the same, whichever is set first.
TEST(PinClockTest, SeededLinkDrawsAPublishedPinClockPerChipType) {
    for (sim::ChipType type : sim::kAllChipTypes) {
        SCOPED_TRACE(sim::ChipTypeName(type));
        const std::vector<int> published = sim::PinClockFactorsOf(type);
        EXPECT_EQ(sim::kDocumentedPinClockFactor, published.front());
        std::set<int> drawn;
        for (uint64_t qwSeed = 1; qwSeed <= 64; ++qwSeed) {
            sim::LinkProfile profile{qwSeed, 0, 1000, false};
            profile.nPinClockFactor = sim::kDrawnPinClock;
            tavik_test::CFakeClock clock;
            CEmulatedPanel linkFirst(clock);
            linkFirst.SetLink(profile);
            linkFirst.SetChipType(type);
            CEmulatedPanel typeFirst(clock);
            typeFirst.SetChipType(type);
            typeFirst.SetLink(profile);
            EXPECT_EQ(linkFirst.PinClockFactor(), typeFirst.PinClockFactor());
            EXPECT_NE(published.end(),
                      std::find(published.begin(), published.end(), linkFirst.PinClockFactor()));
            drawn.insert(linkFirst.PinClockFactor());
        }
        EXPECT_EQ(published.size(), drawn.size()) << "every published factor is drawn";
    }
    // A link that names its factor, and the fixed link, keep the one given.
    tavik_test::CFakeClock clock;
    CEmulatedPanel panel(clock);
    EXPECT_EQ(16, panel.PinClockFactor());
    sim::LinkProfile four{1, 0, 0, false};
    four.nPinClockFactor = 4;
    panel.SetLink(four);
    panel.SetChipType(sim::ChipType::FT_X);
    EXPECT_EQ(4, panel.PinClockFactor());
    panel.SetLinkLatencyUs(125);
    panel.Unplug();
    panel.Replug();
    EXPECT_EQ(4, panel.PinClockFactor()) << "the chip's own clock, not the link's or the power's";
    EXPECT_EQ("seed 1, 0-0 us, pin clock 4 x baud", sim::Describe(four));
    four.nPinClockFactor = sim::kDrawnPinClock;
    EXPECT_EQ("seed 1, 0-0 us, pin clock drawn", sim::Describe(four));
}

// --- runs of equal bytes -----------------------------------------------------

// A page as a padding driver sends it, each instruction followed in its write
// by idle copies of its last byte; some pads too short, some instructions two
// to a write. With bToggle, every other idle byte also flips pin 7, which no
// line is wired to: the pins then change at every byte, so the panel takes
// each byte alone, and must come to exactly the same.
Pins Padded(const Pins& instruction, int nPad, bool bToggle) {
    Pins pins = instruction;
    for (int i = 0; i < nPad; ++i) {
        pins.push_back(static_cast<BYTE>(instruction.back() | (bToggle && i % 2 == 0 ? 0x80 : 0)));
    }
    return pins;
}

struct Outcome {
    std::vector<std::string> violations;
    std::string picture;
    uint64_t qwReadyNs;
    uint64_t qwPinsDoneNs;
    uint64_t qwNowNs;
    int nAddress;
};

Outcome RunPage(const sim::LinkProfile* pLink, sim::ChipType type, int nFactor, bool bToggle) {
    CModuleBench b;
    b.panel.SetOscillatorKHz(CEmulatedPanel::kSlowestOscillatorKHz);
    b.panel.SetChipType(type);
    b.panel.SetPinClockFactor(nFactor);
    b.Ready(0, 0x28);
    if (pLink) b.panel.SetLink(*pLink);
    // Pads from ample to far too short; two instructions in one write; a long
    // E high run; the clear's long wait as idle bytes too.
    const int pads[] = {40, 37, 12, 0, 60, 3, 200};
    int nPad = 0;
    b.Write(Padded(b.Byte(0x01), 1400, bToggle));
    for (int nRow = 0; nRow < 2; ++nRow) {
        b.Write(Padded(b.Byte(static_cast<BYTE>(0x80 | (nRow * 0x40))), 40, bToggle));
        for (char c : std::string("Idle pins, same")) {
            b.Write(Padded(b.Byte(static_cast<BYTE>(c), true), pads[nPad++ % 7], bToggle));
        }
    }
    const BYTE nHigh = static_cast<BYTE>(b.Bus(0x4, true) | b.Enable(0));
    Pins held = Padded({b.Bus(0x4, true)}, 3, bToggle) + Pins(50, nHigh);
    if (bToggle) {
        for (size_t i = 4; i < held.size(); i += 2) held[i] = static_cast<BYTE>(held[i] | 0x80);
    }
    b.Write(held + Padded({b.Bus(0x4, true)}, 1, false) + Padded(b.Nibble(0x1, true), 40, bToggle));
    b.Settle();
    return {b.panel.Violations(),   b.panel.Picture(), b.panel.ControllerReadyAtNs(),
            b.panel.PinsDoneAtNs(), b.clock.NowNs(),   b.panel.AddressCounter()};
}

TEST(PinClockTest, RunOfEqualBytesActsAsEachByteTakenAlone) {
    sim::LinkProfile even{11, 0, 300, true};
    sim::LinkProfile slow{12, 0, 1000, false};
    const struct {
        const char* name;
        const sim::LinkProfile* pLink;
        sim::ChipType type;
        int nFactor;
    } cases[] = {
        {"fixed link, 16 x baud", nullptr, sim::ChipType::FT232R, 16},
        {"seeded link, FT232R's uneven pulses, 16 x baud", &even, sim::ChipType::FT232R, 16},
        {"seeded link, FT232R's uneven pulses, 4 x baud", &slow, sim::ChipType::FT232R, 4},
        {"seeded link, FT4232H, 5 x baud", &even, sim::ChipType::FT4232H, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome runs = RunPage(c.pLink, c.type, c.nFactor, false);
        const Outcome alone = RunPage(c.pLink, c.type, c.nFactor, true);
        EXPECT_EQ(alone.violations, runs.violations);
        EXPECT_EQ(alone.picture, runs.picture);
        EXPECT_EQ(alone.qwReadyNs, runs.qwReadyNs);
        EXPECT_EQ(alone.qwPinsDoneNs, runs.qwPinsDoneNs);
        EXPECT_EQ(alone.qwNowNs, runs.qwNowNs);
        EXPECT_EQ(alone.nAddress, runs.nAddress);
        // The page is one a real panel would fault on: the short pads show.
        EXPECT_FALSE(runs.violations.empty());
    }
}

// E held high through a run: the nibble is taken when E falls, at the byte
// that drops it, however long E was up.
TEST(PinClockTest, NibbleIsTakenWhereALongEnableRunEnds) {
    CModuleBench b;
    b.Ready(0, 0x28);
    b.panel.SetLinkLatencyUs(0);
    const BYTE n = b.Bus(0x3, false);
    const uint64_t qwStart = b.clock.NowNs();
    b.Write(b.Nibble(0x8, false) + Pins{n} + Pins(500, static_cast<BYTE>(n | b.Enable(0))) +
            Pins(20, n));
    // Instruction 0x83 executes at byte 3 + 1 + 500 = 504, where E drops.
    EXPECT_EQ(qwStart + ByteAtNs(504, 16) + ScaledNs(37, 270), b.panel.ControllerReadyAtNs());
    EXPECT_EQ(qwStart + ByteAtNs(524, 16), b.panel.PinsDoneAtNs());
    b.Settle();
    EXPECT_EQ(0x03, b.panel.AddressCounter());
    EXPECT_TRUE(b.panel.Violations().empty()) << b.AllViolations();
}

}  // namespace
