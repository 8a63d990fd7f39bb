#include "sim/Hd44780.h"

#include <string>

namespace sim {

namespace {

constexpr uint64_t kUs = 1000;
constexpr uint64_t kMs = 1000 * kUs;

// Execution times at 270 kHz: 1.52 ms for return home, and for clear display,
// whose time the table leaves blank but which does the same and more; 37 us for
// every other instruction and for a data write.
constexpr uint64_t kLongExecution = 1520 * kUs;
constexpr uint64_t kShortExecution = 37 * kUs;
// The initialisation by instruction: more than 15 ms after power-up before the
// first function set (the internal reset alone takes 10 ms), more than 4.1 ms
// after it, more than 100 us after the second. Fixed times, not oscillator cycles.
constexpr uint64_t kPowerUpWait5V = 15 * kMs;
constexpr uint64_t kPowerUpWait3V = 40 * kMs;
// After a RAM write the busy flag drops before the address counter has moved
// on: tADD, 1.5 oscillator cycles (ns times kHz), before the next access may
// rely on it.
constexpr uint64_t kAddressUpdateNsKHz = 1500000;
constexpr const char* kPowerUp = "power-up";
constexpr uint64_t kFirstWakeUpWait = 4100 * kUs;
constexpr uint64_t kSecondWakeUpWait = 100 * kUs;
// The enable pulse: high for at least 230 ns, rising at most every 500 ns.
constexpr uint64_t kShortestEHigh = 230;
constexpr uint64_t kShortestECycle = 500;

// Two-line mode has DDRAM at 0x00-0x27 and 0x40-0x67; one-line at 0x00-0x4F.
bool DdramExists(int nAddress, bool bTwoLine) {
    if (bTwoLine) {
        return (nAddress >= 0x00 && nAddress <= 0x27) || (nAddress >= 0x40 && nAddress <= 0x67);
    }
    return nAddress >= 0x00 && nAddress <= 0x4F;
}

}  // namespace

CHd44780::CHd44780(CViolationLog& log, uint64_t qwPowerUpNs) : m_log(log) { PowerUp(qwPowerUpNs); }

void CHd44780::PowerUp(uint64_t qwNowNs) {
    m_bPowered = true;
    ++m_nSightChanges;
    m_lines = Lines{};
    m_bFourBit = false;
    m_bInitialised = false;
    m_nWakeUps = 0;
    m_bHalfPair = false;
    m_nHighNibble = 0;
    m_bHighRs = false;
    m_bTwoLine = false;
    m_bLinesFixed = false;
    m_bIncrement = true;
    m_bEntryShift = false;
    m_bDisplayOn = false;
    m_bCursorOn = false;
    m_bBlinkOn = false;
    m_ddram.fill(0x20);
    // CGRAM content is undefined at power-up; blank rows are as good a guess as any.
    m_cgram.fill(0x00);
    m_nAddress = 0;
    m_bCgram = false;
    m_nShift = 0;
    m_bERose = false;
    m_qwPoweredAtNs = qwNowNs;
    m_qwReadyNs = qwNowNs + (m_bThreeVolt ? kPowerUpWait3V : kPowerUpWait5V);
    m_pszBusyWith = kPowerUp;
}

void CHd44780::SetThreeVolt(bool bThreeVolt) {
    m_bThreeVolt = bThreeVolt;
    if (m_pszBusyWith == kPowerUp) {
        m_qwReadyNs = m_qwPoweredAtNs + (m_bThreeVolt ? kPowerUpWait3V : kPowerUpWait5V);
    }
}

void CHd44780::SetOscillatorKHz(int nKHz) {
    if (nKHz > 0) m_nOscillatorKHz = nKHz;
}

CHd44780::Busy CHd44780::ShortExecution(const char* pszWith) {
    return {pszWith, kShortExecution, true};
}

void CHd44780::BusyFor(uint64_t qwNowNs, const Busy& busy) {
    uint64_t qwNs = busy.qwNs;
    if (busy.bScaled) {
        // Rounded up: a slower oscillator never makes an instruction shorter.
        const uint64_t nKHz = static_cast<uint64_t>(m_nOscillatorKHz);
        qwNs = (qwNs * kNominalOscillatorKHz + nKHz - 1) / nKHz;
    }
    m_qwReadyNs = qwNowNs + qwNs;
    m_pszBusyWith = busy.pszWith;
}

void CHd44780::Report(const std::string& what) {
    m_log.Add(m_name.empty() ? what : m_name + ": " + what);
}

void CHd44780::SetLines(const Lines& lines, uint64_t qwNowNs) {
    if (!m_bPowered) return;
    const Lines before = m_lines;
    m_lines = lines;
    if (!before.bE && lines.bE) {
        // RS and R/W must be set up before E rises (tAS).
        if (before.bRs != lines.bRs) {
            Report("RS changed in the same step as E rose");
        }
        if (before.bRw != lines.bRw) {
            Report("R/W changed in the same step as E rose");
        }
        if (lines.bRw) {
            // A read: the controller drives DB4-DB7 while E is high, against
            // whatever drives them from the chip's side.
            Report("E rose with R/W high: a read, which this panel is never sent");
        }
        if (m_bERose && qwNowNs - m_qwERoseNs < kShortestECycle) {
            Report("E rose again " + std::to_string(qwNowNs - m_qwERoseNs) +
                   " ns after it last rose (the enable cycle is at least 500 ns)");
        }
        m_bERose = true;
        m_qwERoseNs = qwNowNs;
    } else if (before.bE && lines.bE) {
        // RS and R/W must stay put for the whole enable pulse.
        if (before.bRs != lines.bRs) {
            Report("RS changed while E was high");
        }
        if (before.bRw != lines.bRw) {
            Report("R/W changed while E was high");
        }
    } else if (before.bE && !lines.bE) {
        // The controller takes what was set up while E was high; data and RS
        // must still hold just after the fall (tH, tAH).
        if (before.bRs != lines.bRs || before.nData != lines.nData) {
            Report("data or RS changed in the same step as E fell");
        }
        if (m_bERose && qwNowNs - m_qwERoseNs < kShortestEHigh) {
            Report("E high for only " + std::to_string(qwNowNs - m_qwERoseNs) +
                   " ns (at least 230 ns)");
        }
        // The end of a read takes nothing in.
        if (!before.bRw) Latch(before.bRs, before.nData & 0x0F, qwNowNs);
    }
}

void CHd44780::Latch(bool bRs, BYTE nNibble, uint64_t qwNowNs) {
    if (qwNowNs < m_qwReadyNs) {
        // The controller ignores its bus while busy. In 4-bit mode this is worse
        // than one lost nibble: every later one pairs with the wrong partner.
        const uint64_t qwEarlyUs = (m_qwReadyNs - qwNowNs + kUs - 1) / kUs;
        Report("nibble " + Hex(nNibble) + " ignored: it came " + std::to_string(qwEarlyUs) +
               " us before the controller was done with the " + m_pszBusyWith);
        return;
    }
    if (!m_bFourBit) {
        // 8-bit mode on a 4-bit wiring: DB0-DB3 are open and the controller's
        // pull-ups make them read 1, so every latch is a whole byte n<<4 | 0xF;
        // tied to ground they read 0.
        const BYTE nLow = m_bLowLinesTiedLow ? 0x00 : 0x0F;
        Execute(bRs, static_cast<BYTE>((nNibble << 4) | nLow), qwNowNs);
        return;
    }
    if (!m_bHalfPair) {
        m_bHalfPair = true;
        m_nHighNibble = nNibble;
        m_bHighRs = bRs;
        return;
    }
    m_bHalfPair = false;
    if (bRs != m_bHighRs) {
        Report("RS differs between the two nibbles of a byte");
    }
    Execute(m_bHighRs, static_cast<BYTE>((m_nHighNibble << 4) | nNibble), qwNowNs);
}

CHd44780::Look CHd44780::CurrentLook() const {
    Look look;
    if (!IsDisplayOn()) return look;  // dark: nothing else shows
    look.bOn = true;
    look.bTwoLine = m_bTwoLine;
    look.nShift = m_nShift;
    if (m_bCursorOn || m_bBlinkOn) look.nCursorAt = m_nAddress | (m_bCgram ? 0x100 : 0);
    return look;
}

void CHd44780::Execute(bool bRs, BYTE nValue, uint64_t qwNowNs) {
    const Look before = CurrentLook();
    m_bContentSeen = false;
    ExecuteNow(bRs, nValue, qwNowNs);
    if (m_bContentSeen || !(CurrentLook() == before)) ++m_nSightChanges;
}

void CHd44780::ExecuteNow(bool bRs, BYTE nValue, uint64_t qwNowNs) {
    if (!m_bFourBit) {
        // Function sets are what wakes the controller; a switch to 4 bits that
        // comes too early is reported by FunctionSet.
        const bool bFunctionSet = (nValue & 0xE0) == 0x20;
        if (bRs) {
            Report("data " + Hex(nValue) + " written before the switch to 4 bits");
        } else if (!bFunctionSet && !m_bInitialised && m_nWakeUps < 3) {
            Report("nibble " + Hex(nValue >> 4) + " latched before the wake-up (acts as " +
                   Hex(nValue) + ")");
        }
    }
    if (bRs) {
        WriteData(nValue);
        BusyFor(qwNowNs, ShortExecution("data write"));
        // tADD at this oscillator, rounded up.
        const uint64_t nKHz = static_cast<uint64_t>(m_nOscillatorKHz);
        m_qwReadyNs += (kAddressUpdateNsKHz + nKHz - 1) / nKHz;
        m_pszBusyWith = "data write and its address update";
        return;
    }
    BusyFor(qwNowNs, Instruction(nValue));
}

CHd44780::Busy CHd44780::Instruction(BYTE nValue) {
    if (nValue & 0x80) {
        // 1 A A A A A A A: set DDRAM address
        SetDdramAddress(nValue & 0x7F);
        return ShortExecution("display address");
    }
    if (nValue & 0x40) {
        // 0 1 A A A A A A: set CGRAM address
        m_nAddress = nValue & 0x3F;
        m_bCgram = true;
        return ShortExecution("glyph address");
    }
    if (nValue & 0x20) {
        // 0 0 1 DL N F x x: function set
        return FunctionSet(nValue);
    }
    if (nValue & 0x10) {
        // 0 0 0 1 S/C R/L x x: cursor or display shift
        const bool bRight = (nValue & 0x04) != 0;
        if (nValue & 0x08) {
            ShiftDisplay(!bRight);
        } else {
            StepAddress(bRight);
        }
        return ShortExecution("shift");
    }
    if (nValue & 0x08) {
        // 0 0 0 0 1 D C B: display on/off control
        m_bDisplayOn = (nValue & 0x04) != 0;
        m_bCursorOn = (nValue & 0x02) != 0;
        m_bBlinkOn = (nValue & 0x01) != 0;
        return ShortExecution("display control");
    }
    if (nValue & 0x04) {
        // 0 0 0 0 0 1 I/D S: entry mode set
        m_bIncrement = (nValue & 0x02) != 0;
        m_bEntryShift = (nValue & 0x01) != 0;
        return ShortExecution("entry mode");
    }
    if (nValue & 0x02) {
        // 0 0 0 0 0 0 1 x: return home; DDRAM is left as it is
        m_nAddress = 0;
        m_bCgram = false;
        m_nShift = 0;
        return {"return home", kLongExecution, true};
    }
    if (nValue & 0x01) {
        // 0 0 0 0 0 0 0 1: clear display; also sets I/D to increment, S unchanged
        m_bContentSeen = m_bContentSeen || IsDisplayOn();
        m_ddram.fill(0x20);
        m_nAddress = 0;
        m_bCgram = false;
        m_nShift = 0;
        m_bIncrement = true;
        return {"clear", kLongExecution, true};
    }
    Report("unknown instruction " + Hex(nValue));
    return ShortExecution("unknown instruction");
}

CHd44780::Busy CHd44780::FunctionSet(BYTE nValue) {
    const bool bEightBit = (nValue & 0x10) != 0;
    const bool bTwoLine = (nValue & 0x08) != 0;
    // The datasheet's initialisation: the function set after the wake-up (and
    // the switch to 4 bits) gives the number of lines and the font, which
    // "cannot be changed after this point"; a function set that changes the
    // interface length starts afresh. F (5x10 font) is ignored: the controller
    // has no 5x10 font with two lines, and the model no font at all.
    const bool bLengthChanges = bEightBit == m_bFourBit;
    if (bLengthChanges) m_bLinesFixed = false;
    if (!m_bLinesFixed) {
        m_bTwoLine = bTwoLine;
        // The first function set in the interface the wake-up ended in.
        m_bLinesFixed = !bLengthChanges && (m_bFourBit || m_nWakeUps >= 3);
    } else if (m_bTwoLine != bTwoLine) {
        Report(
            "function set " + Hex(nValue) + " asks for " + (bTwoLine ? "two lines" : "one line") +
            " after the line count was set: the controller keeps " + (m_bTwoLine ? "two" : "one"));
    }
    m_nShift %= LineLength();
    if (bEightBit) {
        if (m_bFourBit) {
            m_nWakeUps = 0;
        }
        m_bFourBit = false;
        m_bHalfPair = false;
        ++m_nWakeUps;
        if (m_nWakeUps == 1) return {"first wake-up", kFirstWakeUpWait, false};
        if (m_nWakeUps == 2) return {"second wake-up", kSecondWakeUpWait, false};
        return ShortExecution("function set");
    }
    if (!m_bFourBit) {
        if (!m_bInitialised && m_nWakeUps < 3) {
            Report("switch to 4 bits after " + std::to_string(m_nWakeUps) +
                   " of the 3 wake-up function sets");
        } else {
            m_bInitialised = true;
        }
        m_bFourBit = true;
        m_bHalfPair = false;
        m_nWakeUps = 0;
    }
    return ShortExecution("function set");
}

void CHd44780::WriteData(BYTE nValue) {
    if (m_bCgram) {
        // Bits 7-5 of a glyph row are not shown but are kept as ordinary RAM.
        BYTE& nRow = m_cgram[static_cast<size_t>(m_nAddress & 0x3F)];
        // A glyph shows wherever its code stands, so any change of it counts.
        m_bContentSeen = m_bContentSeen || nRow != nValue;
        nRow = nValue;
        StepAddress(m_bIncrement);
        return;
    }
    BYTE& nCell = m_ddram[static_cast<size_t>(m_nAddress & 0x7F)];
    m_bContentSeen = m_bContentSeen || (nCell != nValue && IsDisplayOn());
    nCell = nValue;
    StepAddress(m_bIncrement);
    if (m_bEntryShift) {
        // With S set the display moves with the cursor: left when incrementing.
        ShiftDisplay(m_bIncrement);
    }
}

void CHd44780::SetDdramAddress(BYTE nAddress) {
    if (!DdramExists(nAddress, m_bTwoLine)) {
        Report("DDRAM address " + Hex(nAddress) + " does not exist in " +
               (m_bTwoLine ? "two-line" : "one-line") + " mode");
    }
    m_nAddress = nAddress;
    m_bCgram = false;
}

void CHd44780::StepAddress(bool bUp) {
    if (m_bCgram) {
        m_nAddress = (m_nAddress + (bUp ? 1 : -1)) & 0x3F;
        return;
    }
    const int n = m_nAddress;
    if (m_bTwoLine) {
        // Each line is 40 cells: 0x27 runs on to 0x40, and 0x67 back to 0x00.
        if (bUp) {
            m_nAddress = n == 0x27 ? 0x40 : n == 0x67 ? 0x00 : (n + 1) & 0x7F;
        } else {
            m_nAddress = n == 0x40 ? 0x27 : n == 0x00 ? 0x67 : (n - 1) & 0x7F;
        }
    } else {
        if (bUp) {
            m_nAddress = n == 0x4F ? 0x00 : (n + 1) & 0x7F;
        } else {
            m_nAddress = n == 0x00 ? 0x4F : (n - 1) & 0x7F;
        }
    }
}

void CHd44780::ShiftDisplay(bool bLeft) {
    // Shifting the picture left brings the next DDRAM cells into view.
    const int nLength = LineLength();
    m_nShift = (m_nShift + (bLeft ? 1 : nLength - 1)) % nLength;
}

BYTE CHd44780::Ddram(int nAddress) const {
    if (nAddress < 0 || nAddress >= kDdramSize) {
        return 0;
    }
    return m_ddram[static_cast<size_t>(nAddress)];
}

BYTE CHd44780::Cgram(int nAddress) const {
    if (nAddress < 0 || nAddress >= kCgramSize) {
        return 0;
    }
    return m_cgram[static_cast<size_t>(nAddress)];
}

BYTE CHd44780::ShownAt(BYTE nAddress) const {
    if (!IsDisplayOn()) return 0x20;
    const bool bLineTwo = nAddress >= 0x40;
    if (!m_bTwoLine) {
        // One line of 80 cells; the cells wired to line 2's commons stay dark.
        if (bLineTwo) return 0x20;
        return m_ddram[static_cast<size_t>((nAddress + m_nShift) % 80)];
    }
    const int nBase = bLineTwo ? 0x40 : 0x00;
    const int nAt = (nAddress - nBase + m_nShift) % 40;
    return m_ddram[static_cast<size_t>(nBase + nAt)];
}

}  // namespace sim
