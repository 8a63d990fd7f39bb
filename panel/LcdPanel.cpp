// The HD44780 controller behind the wiring: its instructions, how long each
// keeps it busy, the pacing that never gives it one while it is, and where the
// rows start in its display memory.
#include "panel/LcdPanel.h"

#include <algorithm>
#include <cstring>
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
// Instructions shorter than this are held on the pins rather than waited for
// on the host: a millisecond is some 600 bytes at the fastest pin clock.
const ULONGLONG kLongestHoldUs = 1000;

ULONGLONG SlowestExecUs(int nExecUs) {
    return (static_cast<ULONGLONG>(nExecUs) * kNominalOscillatorKHz + kSlowestOscillatorKHz - 1) /
           kSlowestOscillatorKHz;
}

}  // namespace

CLcdPanel::CLcdPanel(const PanelConfig& config)
    : m_qwReadyUs{0, 0},
      m_config(config),
      m_wiring(config.pins, config.bBacklightOn),
      m_nKeysAtOpen(-1),
      m_bOpened(FALSE),
      m_bLost(FALSE),
      m_nController(0),
      m_bGlyphMemory(false),
      m_nCursorCol(0),
      m_nCursorRow(-1),
      m_bBacklightOn(config.bBacklightOn) {}

CLcdPanel::~CLcdPanel() {}

// The link first, then the keys as they are the moment it is up, then the
// controller over it; a controller that was not reached gives the link back.
BOOL CLcdPanel::Open(int nDevice) {
    if (m_bOpened) return FALSE;
    m_bLost = FALSE;  // an open starts afresh
    m_nKeysAtOpen = -1;
    m_qwReadyUs[0] = m_qwReadyUs[1] = 0;
    m_nController = 0;
    m_bGlyphMemory = false;
    m_nCursorRow = -1;
    if (!m_wiring.SetUp(nDevice)) return FALSE;
    // Before the wake-up's waits: a key already down now was down before the
    // panel came, and a press from here on is one to act on. A link that
    // cannot even be read leaves nothing to drive the panel with.
    if (!m_wiring.ReadKeys(m_nKeysAtOpen) || !InitialiseController()) {
        m_wiring.GiveBack(1);
        return FALSE;
    }
    m_bOpened = TRUE;
    return TRUE;
}

void CLcdPanel::Reconfigure(const PanelConfig& config) {
    Close();
    m_config = config;
    m_wiring.Rewire(config.pins, config.bBacklightOn);
    m_bBacklightOn = config.bBacklightOn;
}

BOOL CLcdPanel::SetBacklight(bool bOn) {
    if (!HasBacklight()) return FALSE;
    if (bOn == m_bBacklightOn) return TRUE;
    m_bBacklightOn = bOn;
    m_wiring.SetBacklight(bOn);
    if (!m_bOpened) return TRUE;
    if (!m_wiring.WriteIdle()) {
        Lose();
        return FALSE;
    }
    return TRUE;
}

void CLcdPanel::Close() {
    // A refused change back to the normal interface is tried again: left in
    // bit-bang mode, the chip would keep driving the panel's pins.
    if (!m_bOpened) return;
    m_wiring.GiveBack(3);
    m_bOpened = FALSE;
}

// Whatever failed (the cable pulled, the chip reset by a resume, a glitch),
// nothing is known of the chip's or the controller's state any more. So the
// panel is given back at once, the chip left in its normal interface if it
// still answers (tried once: after a failed call the chip is most likely
// gone), and nothing more goes out until a new open has initialised it again:
// a half-sent instruction must not be followed by more.
void CLcdPanel::Lose() {
    m_wiring.GiveBack(1);
    m_bOpened = FALSE;
    m_bLost = TRUE;
}

int CLcdPanel::ReadKeys() {
    if (m_bLost) return -1;
    int nKeys = -1;
    // The lines were read all the same when only turning the pins back
    // failed, and a press among them counts.
    if (!m_wiring.ReadKeys(nKeys) && m_bOpened) Lose();
    return nKeys;
}

BOOL CLcdPanel::InitialiseController() {
    // Initialisation by instruction: whatever state the controller is in, three
    // 8-bit function sets bring it to 8-bit mode, and nibble 2 then switches it to
    // the 4-bit interface. Waits: power-on settling (more than 15 ms), then more
    // than 4.1 ms and more than 100 us after the first two wake-ups, generously.
    // Two controllers wake up side by side, each on its own E.
    static const struct {
        int nWaitMs;
        BYTE nNibble;
    } kWakeUp[] = {{15, 0x03}, {5, 0x03}, {100, 0x03}, {100, 0x02}};
    const int nControllers = Controllers();
    for (size_t i = 0; i < std::size(kWakeUp); ++i) {
        WaitAfterPins(kWakeUp[i].nWaitMs);
        // The waits that follow the first three are the host's; the switch to
        // 4 bits is a function set, held like any short instruction.
        const bool bLast = i + 1 == std::size(kWakeUp);
        const ULONGLONG qwHoldUs = bLast ? SlowestExecUs(kFunctionSetUs) : 0;
        for (int c = 0; c < nControllers; ++c) {
            if (!m_wiring.WriteNibble(c, kWakeUp[i].nNibble, qwHoldUs)) return FALSE;
        }
    }

    // A panel the settings describe says its line count rather than rely on
    // the open DB0-DB3 reading 1 in the last nibble (a module with them tied
    // low would be in one-line mode), and its entry mode.
    if (m_config.bExplicitSetUp) {
        const BYTE nLines = Geometry().bTwoLineMode ? LCD_TWO_LINES : 0;
        if (!Command(LCD_FUNCTION_SET, nLines) || !Command(LCD_ENTRY_MODE, LCD_ENTRY_INCREMENT))
            return FALSE;
    }
    // Cursor and blink off.
    return Command(LCD_DISPLAY_CONTROL, LCD_DISPLAY_ON) && Clear();
}

inline void CLcdPanel::WaitUntilReady(int nController) {
    const ULONGLONG qwReadyUs = m_qwReadyUs[nController];
    // 0: the pins' own hold covered the last instruction; no clock to read.
    if (qwReadyUs != 0 && tavik::MicrosecondsNow() < qwReadyUs)
        tavik::WaitUntilMicroseconds(qwReadyUs);
}

// The controller ignores what reaches it while it is busy, and in 4-bit mode a
// lost nibble pairs every later one wrongly; so an instruction reaches it only
// once the one before is done.
//
// A short instruction keeps its own time: its write goes on with its last pin
// byte held (E low) for its whole execution time at the slowest oscillator,
// counted at the fastest pin clock, so the next instruction's bytes, which
// queue behind, cannot come sooner however soon they are written. A slower
// pin clock or a late link only adds to it, and the program neither sleeps
// nor spins for it.
//
// A long one (a clear, a home) would need hundreds of bytes of hold: the next
// waits on the host instead. It is timed from the write's return, the one
// moment known to be no earlier than the chip having the bytes (a write may
// come back at once, or long after the chip took it): the wiring tells the
// latest they can be out on the pins, the controller then takes at most its
// execution time at the slowest oscillator. Nothing is assumed of the link's
// latency, so the pacing holds from zero latency up.
//
// Inline, as each character of a redraw comes through here.
inline BOOL CLcdPanel::Send(int nController, bool bData, BYTE nValue, ULONGLONG qwExecUs) {
    WaitUntilReady(nController);
    const bool bHeld = qwExecUs < kLongestHoldUs;
    if (!m_wiring.WriteByte(nController, bData, nValue, bHeld ? qwExecUs : 0)) {
        if (m_bOpened) Lose();
        return FALSE;
    }
    m_qwReadyUs[nController] = bHeld ? 0 : m_wiring.PinsOutUs() + qwExecUs;
    return TRUE;
}

BOOL CLcdPanel::Command(int nCmd, BYTE nArg) {
    if (m_bLost || nCmd < 0 || nCmd >= static_cast<int>(std::size(s_commands))) return FALSE;
    const LCD_COMMAND& cmd = s_commands[nCmd];
    const BYTE nValue = static_cast<BYTE>((nArg & cmd.mask) | cmd.bits);
    const ULONGLONG qwExecUs = SlowestExecUs(cmd.execUs);

    // One write for the whole instruction, to each controller it is for.
    const bool bOneController =
        nCmd == LCD_SET_DDRAM || (nCmd == LCD_WRITE_DATA && !m_bGlyphMemory);
    const int nFirst = bOneController ? m_nController : 0;
    const int nLast = bOneController ? m_nController : Controllers() - 1;
    for (int c = nFirst; c <= nLast; ++c) {
        if (!Send(c, cmd.rs != 0, nValue, qwExecUs)) return FALSE;
    }
    Follow(nCmd);
    return TRUE;
}

void CLcdPanel::Follow(int nCmd) {
    switch (nCmd) {
        case LCD_CLEAR:
        case LCD_HOME:
            m_nController = 0;
            m_bGlyphMemory = false;
            m_nCursorCol = m_nCursorRow = 0;
            break;
        case LCD_SET_CGRAM:
            m_bGlyphMemory = true;
            m_nCursorRow = -1;
            break;
        case LCD_SET_DDRAM:
            m_bGlyphMemory = false;
            m_nCursorRow = -1;  // Locate tells the cell
            break;
        case LCD_WRITE_DATA:
            ++m_nCursorCol;
            break;
        case LCD_ENTRY_MODE:
        case LCD_SHIFT:
            // The cursor may now run the other way, or has moved.
            m_nCursorRow = -1;
            break;
        default:
            break;
    }
}

int CLcdPanel::Controllers() const {
    return std::max(1,
                    std::min(Geometry().Controllers(), static_cast<int>(std::size(m_qwReadyUs))));
}

void CLcdPanel::WaitAfterPins(int nMs) {
    const ULONGLONG qwFromUs = std::max(tavik::MicrosecondsNow(), m_wiring.PinsOutUs());
    tavik::WaitUntilMicroseconds(qwFromUs + static_cast<ULONGLONG>(nMs) * 1000u);
}

BOOL CLcdPanel::Clear() { return Command(LCD_CLEAR, 0); }

BOOL CLcdPanel::Locate(int nCol, int nRow) {
    const PanelGeometry& g = Geometry();
    if (nRow < 0 || nRow >= g.nRows || nRow >= PANEL_MAX_ROWS) return FALSE;
    m_nController = std::min(g.Controller(nRow), Controllers() - 1);
    if (!Command(LCD_SET_DDRAM, g.Address(nCol, nRow))) return FALSE;
    m_nCursorCol = nCol;
    m_nCursorRow = nRow;
    return TRUE;
}

BOOL CLcdPanel::WriteData(BYTE nChar) { return WriteText(&nChar, 1) == 1; }

BOOL CLcdPanel::WriteString(LPCSTR psz) {
    if (!psz) return TRUE;
    const size_t nLength = std::strlen(psz);
    return WriteText(reinterpret_cast<const BYTE*>(psz), nLength) == nLength;
}

// A redraw writes dozens of characters a second, so they take the short way
// to the wiring: the same instruction as Command(LCD_WRITE_DATA), one write
// each, without looking the instruction up each time.
size_t CLcdPanel::WriteText(const BYTE* pChars, size_t nChars) {
    // Glyph rows go to every controller, as any other instruction does.
    if (m_bGlyphMemory) {
        for (size_t i = 0; i < nChars; ++i) {
            if (!Command(LCD_WRITE_DATA, pChars[i])) return i;
        }
        return nChars;
    }
    const ULONGLONG qwExecUs = SlowestExecUs(s_commands[LCD_WRITE_DATA].execUs);
    // The second half of a split row is the controller's second line.
    const int nSplit = Geometry().nSplitColumn;
    for (size_t i = 0; i < nChars; ++i) {
        if (m_bLost) return i;
        if (nSplit > 0 && m_nCursorRow >= 0 && m_nCursorCol == nSplit &&
            !Locate(m_nCursorCol, m_nCursorRow)) {
            return i;
        }
        if (!Send(m_nController, true, pChars[i], qwExecUs)) return i;
        ++m_nCursorCol;
    }
    return nChars;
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
