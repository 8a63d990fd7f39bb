// The HD44780 controller behind the wiring: its instructions, how long each
// keeps it busy, the pacing that never gives it one while it is, and where the
// rows start in its display memory.
#include "panel/LcdPanel.h"

#include <iterator>

#include "win32/Clock.h"

// Execution times from the HD44780 datasheet at 270 kHz. A data write also
// moves the address counter on after the busy time (tADD, 1.5 oscillator
// cycles, 6 us at 270 kHz), before the next write may rely on it.
const LCD_COMMAND CLcdPanel::s_commands[9] = {
    {0, 0x01, 0x00, 1530},    // LCD_CLEAR            0 0 0 0 0 0 0 1
    {0, 0x02, 0x00, 1530},    // LCD_HOME             0 0 0 0 0 0 1 x
    {0, 0x04, 0x03, 37},      // LCD_ENTRY_MODE       0 0 0 0 0 1 I/D S
    {0, 0x08, 0x07, 37},      // LCD_DISPLAY_CONTROL  0 0 0 0 1 D C B
    {0, 0x10, 0x0C, 37},      // LCD_SHIFT            0 0 0 1 S/C R/L x x
    {0, 0x20, 0x1C, 37},      // LCD_FUNCTION_SET     0 0 1 DL N F x x
    {0, 0x40, 0x3F, 37},      // LCD_SET_CGRAM        0 1 A A A A A A
    {0, 0x80, 0x7F, 37},      // LCD_SET_DDRAM        1 A A A A A A A
    {1, 0x00, 0xFF, 37 + 6},  // LCD_WRITE_DATA       D D D D D D D D
};

namespace {

// The datasheet gives its times at a 270 kHz oscillator; with the usual resistor
// the oscillator may run as slow as 190 kHz, where each takes 270/190 as long.
const ULONGLONG kNominalOscillatorKHz = 270;
const ULONGLONG kSlowestOscillatorKHz = 190;
// A function set's execution time, for the raw nibbles of the wake-up.
const int kFunctionSetUs = 37;

ULONGLONG SlowestExecUs(int nExecUs) {
    return (static_cast<ULONGLONG>(nExecUs) * kNominalOscillatorKHz + kSlowestOscillatorKHz - 1) /
           kSlowestOscillatorKHz;
}

}  // namespace

CLcdPanel::CLcdPanel(const PanelConfig& config)
    : m_qwReadyUs(0), m_config(config), m_nKeysAtOpen(-1), m_bOpened(FALSE), m_bLost(FALSE) {}

CLcdPanel::~CLcdPanel() {}

BOOL CLcdPanel::InitialiseController() {
    // Initialisation by instruction: whatever state the controller is in, three
    // 8-bit function sets bring it to 8-bit mode, and nibble 2 then switches it to
    // the 4-bit interface. Waits: power-on settling (more than 15 ms), then more
    // than 4.1 ms and more than 100 us after the first two wake-ups, generously.
    static const struct {
        int nWaitMs;
        BYTE nNibble;
    } kWakeUp[] = {{15, 0x03}, {5, 0x03}, {100, 0x03}, {100, 0x02}};
    for (const auto& step : kWakeUp) {
        Wait(step.nWaitMs);
        BYTE pins[3];
        FrameNibble(step.nNibble, pins);
        if (!SendInstruction(pins, sizeof pins, kFunctionSetUs)) return FALSE;
    }

    // Cursor and blink off.
    return Command(LCD_DISPLAY_CONTROL, LCD_DISPLAY_ON) && Clear();
}

BOOL CLcdPanel::Command(int nCmd, BYTE nArg) {
    if (m_bLost || nCmd < 0 || nCmd >= static_cast<int>(std::size(s_commands))) return FALSE;
    const LCD_COMMAND& cmd = s_commands[nCmd];

    // One write for the whole instruction.
    BYTE pins[6];
    FrameByte(cmd.rs != 0, static_cast<BYTE>((nArg & cmd.mask) | cmd.bits), pins);
    return SendInstruction(pins, sizeof pins, cmd.execUs);
}

void CLcdPanel::WaitUntilReady() {
    if (tavik::MicrosecondsNow() < m_qwReadyUs) tavik::WaitUntilMicroseconds(m_qwReadyUs);
}

// The controller ignores what reaches it while it is busy, and in 4-bit mode a
// lost nibble pairs every later one wrongly; so an instruction goes out only
// once the one before is done.
//
// Each is timed from its write's return, the one moment known to be no earlier
// than the chip having the bytes: a write may come back at once, or long after
// the chip took it, and may reach the chip anywhere in between. From there its
// bytes take at most PinsUs to reach the pins, and the controller at most its
// execution time at the slowest oscillator. Nothing is assumed of the link's
// latency, so the pacing holds from zero latency up.
BOOL CLcdPanel::SendInstruction(const BYTE* pPins, DWORD nPins, int nExecUs) {
    WaitUntilReady();
    DWORD dwWritten = 0;
    if (m_ft.Write(const_cast<BYTE*>(pPins), nPins, &dwWritten) != FT_OK) {
        if (m_bOpened) Lose();
        return FALSE;
    }
    m_qwReadyUs = tavik::MicrosecondsNow() + PinsUs(nPins) + SlowestExecUs(nExecUs);
    return TRUE;
}

BOOL CLcdPanel::Clear() { return Command(LCD_CLEAR, 0); }

BOOL CLcdPanel::Locate(int nCol, int nRow) {
    return Command(LCD_SET_DDRAM, static_cast<BYTE>(nRow * LCD_ROW_DDRAM_BASE + nCol));
}

BOOL CLcdPanel::WriteData(BYTE nChar) { return Command(LCD_WRITE_DATA, nChar); }

BOOL CLcdPanel::WriteString(LPCSTR psz) {
    if (!psz) return TRUE;
    for (; *psz; ++psz) {
        if (!WriteData(static_cast<BYTE>(*psz))) return FALSE;
    }
    return TRUE;
}

BOOL CLcdPanel::DefineGlyphs(int nFirst, const BYTE* pRows, int nRows) {
    // Eight rows per glyph; the controller advances the glyph-memory address itself.
    if (!Command(LCD_SET_CGRAM, static_cast<BYTE>(nFirst * 8))) return FALSE;
    for (int i = 0; i < nRows; ++i) {
        if (!Command(LCD_WRITE_DATA, pRows[i])) return FALSE;
    }
    return TRUE;
}

void CLcdPanel::Wait(int nMs) {
    if (nMs <= 0) return;
    tavik::WaitUntilMicroseconds(tavik::MicrosecondsNow() + static_cast<ULONGLONG>(nMs) * 1000u);
}
