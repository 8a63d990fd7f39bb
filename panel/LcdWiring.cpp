// The wiring of the panel to the chip: pins 0-3 carry DB4-DB7 (and read the
// keys back), pin 4 is RS, pin 5 is E, pins 6 and 7 stay low. Everything here
// is about pins and the link; what the bytes mean is the controller's.
#include "panel/LcdPanel.h"
#include "win32/Clock.h"

namespace {

const ULONG kBaudRate = 38400;
const UCHAR kAllOutputs = 0xFF;
const UCHAR kKeyLinesIn = 0xF0;  // pins 0-3 read the keys, 4-7 stay outputs
// Close's tries of the change back to the normal interface, and the pause
// between two.
const int kModeResetTries = 3;
const int kModeResetRetryMs = 10;

// In bit-bang mode the chip puts 16 pin bytes out per baud period (FTDI's
// figure for every part with the mode). On the BM, R and 2232C parts the pulse
// widths are uneven: a byte may come up to half a period late, and the first
// byte of a write waits up to a period for the free-running clock's next beat;
// one period more than the bytes themselves covers both.
const ULONGLONG kPinBytesPerSecond = 16 * kBaudRate;

// An Open that did not reach the panel gives the device back instead of running
// on with a dark panel; the caller reports the failure.
BOOL AbandonOpen(CFtDevice& ft, bool bInBitBang) {
    if (bInBitBang) ft.SetBitMode(0, FT_BITMODE_RESET);
    ft.Close();
    return FALSE;
}

}  // namespace

// One nibble presented with E low, strobed high and dropped again: the
// controller latches it on the falling edge, and the burst ends with E low so
// the data lines are free for the keys afterwards.
void CLcdPanel::FrameNibble(BYTE nLines, BYTE* pPins) {
    pPins[0] = nLines;
    pPins[1] = static_cast<BYTE>(nLines | LCD_E);
    pPins[2] = nLines;
}

void CLcdPanel::FrameByte(bool bData, BYTE nValue, BYTE* pPins) {
    const BYTE rs = bData ? LCD_RS : 0;
    FrameNibble(static_cast<BYTE>(rs | (nValue >> 4)), pPins);
    FrameNibble(static_cast<BYTE>(rs | (nValue & LCD_DATA)), pPins + 3);
}

ULONGLONG CLcdPanel::PinsUs(DWORD nPins) {
    return ((nPins + 1ull) * 1000000ull + kPinBytesPerSecond - 1) / kPinBytesPerSecond;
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
    // The key read that follows changes the mode again: not before the byte is out.
    m_qwReadyUs = tavik::MicrosecondsNow() + PinsUs(1);
    if (m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) != FT_OK) {
        return AbandonOpen(m_ft, false);
    }
    return TRUE;
}

BOOL CLcdPanel::ReadKeyLines(int& nKeys) {
    // The keys take the data lines only once the last instruction is done and
    // its bytes are off them: nothing says a mode change waits for the chip's
    // buffer. The last pin byte of every write has E low, so the controller
    // ignores the data lines while the keys drive them.
    WaitUntilReady();
    UCHAR nPins = 0;
    const bool bRead = m_ft.SetBitMode(kKeyLinesIn, FT_BITMODE_ASYNC_BITBANG) == FT_OK &&
                       m_ft.GetBitMode(&nPins) == FT_OK;
    // The byte is not the key lines when the read failed: no key, rather than
    // a press that never happened.
    nKeys = bRead ? (nPins & LCD_DATA) : -1;
    // Pins 0-3 left as inputs would take the next instruction's data lines.
    return bRead && m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) == FT_OK;
}

// The link first, then the controller over it; a controller that was not
// reached gives the link back.
BOOL CLcdPanel::Open(int nDevice) {
    if (m_bOpened) return FALSE;
    m_bLost = FALSE;  // an open starts afresh
    m_nKeysAtOpen = -1;
    if (!SetUpLink(nDevice)) return FALSE;
    // The keys as they are the moment the link is up, before the controller's
    // wake-up waits: a key already down now was down before the panel came,
    // and a press from here on is one to act on. A link that cannot even be
    // read leaves nothing to drive the panel with.
    if (!ReadKeyLines(m_nKeysAtOpen)) return AbandonOpen(m_ft, true);
    if (!InitialiseController()) return AbandonOpen(m_ft, true);
    m_bOpened = TRUE;
    return TRUE;
}

void CLcdPanel::Close() {
    // Left in bit-bang mode, the chip would keep driving the panel's pins
    // after the program has gone: a refused mode change is tried again.
    GiveBack(kModeResetTries);
}

void CLcdPanel::GiveBack(int nModeResetTries) {
    if (!m_bOpened) return;
    // A mode change may overtake bytes still in the chip's buffer.
    WaitUntilReady();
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

int CLcdPanel::ReadKeys() {
    if (m_bLost) return -1;
    int nKeys = -1;
    // A failed call leaves the panel in a state nobody knows. The lines were
    // read all the same when only turning the pins back failed, and a press
    // among them counts.
    if (!ReadKeyLines(nKeys) && m_bOpened) Lose();
    return nKeys;
}
