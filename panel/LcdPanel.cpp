#include "panel/LcdPanel.h"

#include <iterator>

#include "win32/Clock.h"

// Execution times from the HD44780 datasheet at 270 kHz.
const LCD_COMMAND CLcdPanel::s_commands[9] = {
    {0, 0x01, 0x00, 1530},  // LCD_CLEAR            0 0 0 0 0 0 0 1
    {0, 0x02, 0x00, 1530},  // LCD_HOME             0 0 0 0 0 0 1 x
    {0, 0x04, 0x03, 37},    // LCD_ENTRY_MODE       0 0 0 0 0 1 I/D S
    {0, 0x08, 0x07, 37},    // LCD_DISPLAY_CONTROL  0 0 0 0 1 D C B
    {0, 0x10, 0x0C, 37},    // LCD_SHIFT            0 0 0 1 S/C R/L x x
    {0, 0x20, 0x1C, 37},    // LCD_FUNCTION_SET     0 0 1 DL N F x x
    {0, 0x40, 0x3F, 37},    // LCD_SET_CGRAM        0 1 A A A A A A
    {0, 0x80, 0x7F, 37},    // LCD_SET_DDRAM        1 A A A A A A A
    {1, 0x00, 0xFF, 37},    // LCD_WRITE_DATA       D D D D D D D D
};

namespace {

const ULONG kBaudRate = 38400;
const UCHAR kAllOutputs = 0xFF;
const UCHAR kKeyLinesIn = 0xF0;  // pins 0-3 read the keys, 4-7 stay outputs

// The datasheet gives its times at a 270 kHz oscillator; with the usual resistor
// the oscillator may run as slow as 190 kHz, where each takes 270/190 as long.
const ULONGLONG kNominalOscillatorKHz = 270;
const ULONGLONG kSlowestOscillatorKHz = 190;
// In bit-bang mode the chip puts 16 pin bytes out per baud period.
const ULONGLONG kPinBytesPerSecond = 16 * kBaudRate;
// A function set's execution time, for the raw nibbles of the wake-up.
const int kFunctionSetUs = 37;
// Instructions at least this long are timed from their write's return.
const int kTimedFromReturnUs = 1000;
// Close's tries of the change back to the normal interface, and the pause
// between two.
const int kModeResetTries = 3;
const int kModeResetRetryMs = 10;

// One nibble presented with E low, strobed high and dropped again: the
// controller latches it on the falling edge, and the burst ends with E low so
// the data lines are free for the keys afterwards.
void FrameNibble(BYTE nLines, BYTE* pPins) {
    pPins[0] = nLines;
    pPins[1] = static_cast<BYTE>(nLines | LCD_E);
    pPins[2] = nLines;
}

// How long an instruction of nExecUs (at 270 kHz) may take, and how long its
// nPins bytes take to reach the pins, rounded up.
ULONGLONG BusyUs(int nExecUs, DWORD nPins) {
    const ULONGLONG qwExec =
        (static_cast<ULONGLONG>(nExecUs) * kNominalOscillatorKHz + kSlowestOscillatorKHz - 1) /
        kSlowestOscillatorKHz;
    const ULONGLONG qwPins = (nPins * 1000000ull + kPinBytesPerSecond - 1) / kPinBytesPerSecond;
    return qwExec + qwPins;
}

// An Open that did not reach the panel gives the device back instead of running
// on with a dark panel; the caller reports the failure.
BOOL AbandonOpen(CFtDevice& ft, bool bInBitBang) {
    if (bInBitBang) ft.SetBitMode(0, FT_BITMODE_RESET);
    ft.Close();
    return FALSE;
}

}  // namespace

CLcdPanel::CLcdPanel() : m_qwReadyUs(0), m_bOpened(FALSE), m_bLost(FALSE) {}

CLcdPanel::~CLcdPanel() {}

BOOL CLcdPanel::Open(int nDevice) {
    if (m_bOpened) return FALSE;
    m_bLost = FALSE;  // an open starts afresh
    if (!SetUpLink(nDevice)) return FALSE;
    if (!InitialiseController()) return AbandonOpen(m_ft, true);
    m_bOpened = TRUE;
    return TRUE;
}

BOOL CLcdPanel::SetUpLink(int nDevice) {
    if (m_ft.Open(nDevice) != FT_OK) return FALSE;

    // A call that fails here leaves the chip in a state nobody knows: the open
    // gives it back, to be tried afresh.
    if (m_ft.ResetDevice() != FT_OK || m_ft.Purge(FT_PURGE_RX | FT_PURGE_TX) != FT_OK ||
        m_ft.SetBaudRate(kBaudRate) != FT_OK) {
        return AbandonOpen(m_ft, false);
    }

    // Still in the normal interface: this byte goes out on the serial line, not the pins.
    BYTE zero = 0x00;
    DWORD dwWritten = 0;
    if (m_ft.Write(&zero, 1, &dwWritten) != FT_OK) return AbandonOpen(m_ft, false);
    if (m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) != FT_OK) {
        return AbandonOpen(m_ft, false);
    }
    return TRUE;
}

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

    // Display on, cursor and blink off.
    return Command(LCD_DISPLAY_CONTROL, 0x04) && Clear();
}

void CLcdPanel::Close() {
    // Left in bit-bang mode, the chip would keep driving the panel's pins
    // after the program has gone: a refused mode change is tried again.
    GiveBack(kModeResetTries);
}

void CLcdPanel::GiveBack(int nModeResetTries) {
    if (!m_bOpened) return;
    for (int nTry = 1; m_ft.SetBitMode(0, FT_BITMODE_RESET) != FT_OK && nTry < nModeResetTries;
         ++nTry) {
        Wait(kModeResetRetryMs);
    }
    m_ft.Close();
    m_bOpened = FALSE;
}

// Whatever failed (the cable pulled, the chip reset by a resume, a glitch),
// nothing is known of the chip's or the controller's state any more. So the
// panel is given back at once, the chip left in its normal interface if it
// still answers, and nothing more goes out until a new open has initialised
// it again: a half-sent instruction must not be followed by more.
void CLcdPanel::Lose() {
    // Once: after a failed call the chip is most likely gone.
    GiveBack(1);
    m_bLost = TRUE;
}

BOOL CLcdPanel::Command(int nCmd, BYTE nArg) {
    if (m_bLost || nCmd < 0 || nCmd >= static_cast<int>(std::size(s_commands))) return FALSE;
    const LCD_COMMAND& cmd = s_commands[nCmd];

    BYTE v = static_cast<BYTE>((nArg & cmd.mask) | cmd.bits);
    BYTE rs = cmd.rs ? LCD_RS : 0;
    // High nibble first, each strobed; one write for the whole instruction.
    BYTE pins[6];
    FrameNibble(static_cast<BYTE>(rs | (v >> 4)), pins);
    FrameNibble(static_cast<BYTE>(rs | (v & LCD_DATA)), pins + 3);
    return SendInstruction(pins, sizeof pins, cmd.execUs);
}

// The controller ignores what reaches it while it is busy, and in 4-bit mode a
// lost nibble pairs every later one wrongly; so an instruction goes out only
// once the one before has had its execution time at the slowest oscillator,
// after its bytes reached the pins.
//
// A long instruction (clear, home) is timed from its write's return: by then it
// has reached the chip, however late in the round trip that was, so the wait
// holds whatever the link. A short one is timed from its write's start, which
// is where the next write's own start is measured from too: a synchronous write
// comes back only after a USB round trip, which is longer than the short
// execution time, so the pacing waits only on a link faster than the
// controller. One clock reading per write, two after a long instruction.
BOOL CLcdPanel::SendInstruction(BYTE* pPins, DWORD nPins, int nExecUs) {
    ULONGLONG qwStartUs = tavik::MicrosecondsNow();
    if (qwStartUs < m_qwReadyUs) {
        tavik::WaitUntilMicroseconds(m_qwReadyUs);
        qwStartUs = tavik::MicrosecondsNow();
    }
    DWORD dwWritten = 0;
    if (m_ft.Write(pPins, nPins, &dwWritten) != FT_OK) {
        if (m_bOpened) Lose();
        return FALSE;
    }
    const ULONGLONG qwFromUs = nExecUs >= kTimedFromReturnUs ? tavik::MicrosecondsNow() : qwStartUs;
    m_qwReadyUs = qwFromUs + BusyUs(nExecUs, nPins);
    return TRUE;
}

BOOL CLcdPanel::Clear() { return Command(LCD_CLEAR, 0); }

BOOL CLcdPanel::Locate(int nCol, int nRow) {
    // Row 0 starts at display address 0x00, row 1 at 0x40.
    return Command(LCD_SET_DDRAM, static_cast<BYTE>(nCol + nRow * 64));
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

int CLcdPanel::ReadKeys() {
    if (m_bLost) return -1;
    // The last pin byte of every write has E low, so the controller ignores the
    // data lines while the keys drive them.
    UCHAR nPins = 0;
    const bool bRead = m_ft.SetBitMode(kKeyLinesIn, FT_BITMODE_ASYNC_BITBANG) == FT_OK &&
                       m_ft.GetBitMode(&nPins) == FT_OK;
    if (!bRead) {
        // The byte is not the key lines: no key, rather than a press that never happened.
        if (m_bOpened) Lose();
        return -1;
    }
    // Pins 0-3 left as inputs would take the next instruction's data lines:
    // the panel is given up. The lines were read all the same, and a press
    // among them counts.
    if (m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) != FT_OK && m_bOpened) Lose();
    return nPins & LCD_DATA;
}

void CLcdPanel::Wait(int nMs) {
    if (nMs <= 0) return;
    tavik::WaitUntilMicroseconds(tavik::MicrosecondsNow() + static_cast<ULONGLONG>(nMs) * 1000u);
}
