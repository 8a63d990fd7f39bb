// An HD44780 character-LCD controller as seen from its bus: RS, R/W, E and the
// four data lines DB4-DB7 of a 4-bit wiring (DB0-DB3 left open, or tied low).
// It latches on the falling edge of E, starts in 8-bit mode after power-up and
// follows the initialisation by instruction, exactly as the controller's
// datasheet describes.
//
// It keeps time as the datasheet gives it: each instruction keeps the
// controller busy for its execution time, which scales with the oscillator, and
// a nibble that arrives meanwhile is ignored (and named in the violation list).
// The busy flag is not read here: waiting long enough is the driver's business.
//
// Not modelled: reads (a strobe with R/W high is named, and takes nothing),
// the 5x10 font and the character ROM's pixels (only custom glyphs have pixels
// here).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "sim/ViolationLog.h"
#include "win32/Win32.h"

namespace sim {

class CHd44780 {
public:
    // The controller's input lines at one moment.
    struct Lines {
        BYTE nData = 0;  // DB7-DB4 in bits 3-0
        bool bRs = false;
        bool bRw = false;
        bool bE = false;
    };

    static constexpr int kCgramSize = 64;   // 8 glyphs of 8 rows
    static constexpr int kDdramSize = 128;  // the address space; not all of it exists

    // The datasheet's oscillator: the execution times it gives are at 270 kHz.
    static constexpr int kNominalOscillatorKHz = 270;

    CHd44780(CViolationLog& log, uint64_t qwPowerUpNs);

    // Leads each violation line of this controller ("controller 2 (E2): "),
    // for a module with two; none unless set.
    void SetName(std::string name) { m_name = std::move(name); }

    // DB0-DB3 tied low rather than open: an 8-bit latch reads 0 in its low half.
    void SetLowLinesTiedLow(bool bTiedLow) { m_bLowLinesTiedLow = bTiedLow; }

    // The panel's supply: the datasheet wants more than 15 ms after VCC has
    // risen to 4.5 V before the first instruction, more than 40 ms after it has
    // risen to 2.7 V. Takes effect from the last power-up on.
    void SetThreeVolt(bool bThreeVolt);

    // The state of the internal reset circuit at power-up: 8-bit interface, one
    // line, display off, increment without shift, DDRAM cleared to spaces. It
    // takes no instruction for the supply's power-up wait.
    void PowerUp(uint64_t qwNowNs);
    // Without power it shows nothing and takes nothing; PowerUp starts it
    // afresh.
    void PowerDown() {
        m_bPowered = false;
        ++m_nSightChanges;
    }

    // The oscillator's frequency; execution times scale with it.
    void SetOscillatorKHz(int nKHz);

    // The lines have changed to these levels at qwNowNs (never earlier than the
    // last change); latches a nibble when E falls.
    void SetLines(const Lines& lines, uint64_t qwNowNs);
    const Lines& CurrentLines() const { return m_lines; }

    // When the controller takes its next nibble: the end of what it is busy with.
    uint64_t ReadyAtNs() const { return m_qwReadyNs; }

    // Counts the changes a person could see: the display's contents, a glyph,
    // the display or the cursor turned on or off, moved or shifted, the power.
    unsigned SightChanges() const { return m_nSightChanges; }

    // In 4-bit mode, the high nibble of a byte has been taken and the low one not yet.
    bool IsHalfPair() const { return m_bHalfPair; }

    bool IsInitialised() const { return m_bInitialised; }
    bool IsFourBit() const { return m_bFourBit; }
    bool IsTwoLine() const { return m_bTwoLine; }
    bool IsDisplayOn() const { return m_bPowered && m_bDisplayOn; }
    bool IsCursorOn() const { return m_bCursorOn; }
    bool IsBlinkOn() const { return m_bBlinkOn; }
    bool IsIncrement() const { return m_bIncrement; }
    bool IsEntryShift() const { return m_bEntryShift; }
    bool IsAddressInCgram() const { return m_bCgram; }
    int AddressCounter() const { return m_nAddress; }

    BYTE Ddram(int nAddress) const;
    BYTE Cgram(int nAddress) const;

    // The code shown in the cell that shows nAddress while the display is
    // unshifted: 0x00-0x27 on line 1, 0x40-0x67 on line 2 (one-line mode: one
    // line, 0x00-0x4F, with line 2's cells dark). A dark cell (no power,
    // display off) shows as a space.
    BYTE ShownAt(BYTE nAddress) const;

private:
    // The state that decides what is shown, but for the memories' contents.
    struct Look {
        bool bOn = false;
        bool bTwoLine = false;
        int nShift = 0;
        int nCursorAt = -1;  // with the cursor or blink shown
        bool operator==(const Look& o) const {
            return bOn == o.bOn && bTwoLine == o.bTwoLine && nShift == o.nShift &&
                   nCursorAt == o.nCursorAt;
        }
    };
    Look CurrentLook() const;
    void Report(const std::string& what);
    void Latch(bool bRs, BYTE nNibble, uint64_t qwNowNs);
    void Execute(bool bRs, BYTE nValue, uint64_t qwNowNs);
    void ExecuteNow(bool bRs, BYTE nValue, uint64_t qwNowNs);
    // What an instruction keeps the controller busy with, and for how long:
    // qwNs at the nominal oscillator, scaled to this one when bScaled.
    struct Busy {
        const char* pszWith;
        uint64_t qwNs;
        bool bScaled;
    };
    static Busy ShortExecution(const char* pszWith);
    // What the controller does with nValue, and what it is then busy with.
    Busy Instruction(BYTE nValue);
    Busy FunctionSet(BYTE nValue);
    void BusyFor(uint64_t qwNowNs, const Busy& busy);
    void WriteData(BYTE nValue);
    void SetDdramAddress(BYTE nAddress);
    void StepAddress(bool bUp);
    void ShiftDisplay(bool bLeft);
    int LineLength() const { return m_bTwoLine ? 40 : 80; }

    CViolationLog& m_log;
    std::string m_name;
    bool m_bLowLinesTiedLow = false;
    Lines m_lines;

    bool m_bPowered = true;
    unsigned m_nSightChanges = 0;
    bool m_bContentSeen = false;  // the instruction under way changed what is shown

    // Time.
    int m_nOscillatorKHz = kNominalOscillatorKHz;
    bool m_bThreeVolt = false;
    uint64_t m_qwPoweredAtNs = 0;
    uint64_t m_qwReadyNs = 0;
    const char* m_pszBusyWith = "";
    uint64_t m_qwERoseNs = 0;  // the last rising edge of E
    bool m_bERose = false;

    // Interface and initialisation.
    bool m_bFourBit = false;
    bool m_bInitialised = false;
    int m_nWakeUps = 0;  // function sets with DL=1 since power-up or the last switch to 4 bits
    bool m_bHalfPair = false;
    BYTE m_nHighNibble = 0;
    bool m_bHighRs = false;

    // Function set, entry mode, display control. The line count is set by
    // the function sets up to the first one after the wake-up in the interface
    // it ends in; after that only a change of interface length changes it.
    bool m_bTwoLine = false;
    bool m_bLinesFixed = false;
    bool m_bIncrement = true;
    bool m_bEntryShift = false;
    bool m_bDisplayOn = false;
    bool m_bCursorOn = false;
    bool m_bBlinkOn = false;

    // Memories and the address counter.
    std::array<BYTE, kDdramSize> m_ddram{};
    std::array<BYTE, kCgramSize> m_cgram{};
    int m_nAddress = 0;
    bool m_bCgram = false;
    int m_nShift = 0;  // display shift: the DDRAM offset of the leftmost cell
};

}  // namespace sim
