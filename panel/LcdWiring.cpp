// The wiring of the panel to the chip: which pin is which line comes from the
// pin map; everything here is about pins and the link, nothing about what the
// bytes mean.
#include "panel/LcdWiring.h"

#include <algorithm>

#include "win32/Clock.h"

namespace {

const UCHAR kAllOutputs = 0xFF;
// Close's tries of the change back to the normal interface, and the pause
// between two.
const int kModeResetRetryMs = 10;

// How fast the chip puts pin bytes out in bit-bang mode is not one figure.
// FTDI gives 16 per baud period; timed on real parts, BM, 2232D and R chips
// with the rate set before the mode (as here) put out about 4, and an FT4232H
// about 5. A hold is counted at the fastest, so that it is long enough at any
// of them; the bytes still in the chip, at the slowest. On the BM, R and 2232C
// parts the pulse widths are uneven too: a byte may come up to half a period
// late, and the first byte of a write to an idle chip waits up to a period for
// the free-running clock's next beat; one period more covers both.
const ULONGLONG kFastestPinBytesPerSecond = 16ull * CLcdWiring::kBaudRate;
const ULONGLONG kSlowestPinBytesPerSecond = 4ull * CLcdWiring::kBaudRate;

// How many copies of the last pin byte keep the lines still for qwUs even at
// the fastest pin clock.
DWORD HoldBytes(ULONGLONG qwUs) {
    if (qwUs == 0) return 0;
    return static_cast<DWORD>((qwUs * kFastestPinBytesPerSecond + 999999) / 1000000 + 1);
}

// The longest nBytes may take to be out on the pins once the chip may start on them.
ULONGLONG SlowestPinsUs(DWORD nBytes) {
    return ((nBytes + 1ull) * 1000000ull + kSlowestPinBytesPerSecond - 1) /
           kSlowestPinBytesPerSecond;
}

BYTE BacklightLevel(const PanelPins& pins, bool bOn) {
    return bOn != pins.bBacklightActiveLow ? pins.backlight : 0;
}

}  // namespace

CLcdWiring::CLcdWiring(const PanelPins& pins, bool bBacklightOn)
    : m_pins(pins), m_nIdle(BacklightLevel(pins, bBacklightOn)), m_qwPinsOutUs(0) {
    MapLines();
}

CLcdWiring::~CLcdWiring() {}

void CLcdWiring::Rewire(const PanelPins& pins, bool bBacklightOn) {
    m_pins = pins;
    m_nIdle = BacklightLevel(pins, bBacklightOn);
    MapLines();
}

void CLcdWiring::SetBacklight(bool bOn) {
    m_nIdle = BacklightLevel(m_pins, bOn);
    MapLines();
}

// Every nibble's pin byte, worked out once for the pin map and the backlight
// rather than bit by bit for each of the dozens of bytes a redraw writes.
void CLcdWiring::MapLines() {
    m_nDataPins = 0;
    for (BYTE nPin : m_pins.data) m_nDataPins = static_cast<BYTE>(m_nDataPins | nPin);
    for (int bRs = 0; bRs < 2; ++bRs) {
        for (int nNibble = 0; nNibble < 16; ++nNibble) {
            BYTE nLines = m_nIdle;
            if (bRs) nLines = static_cast<BYTE>(nLines | m_pins.rs);
            for (int i = 0; i < 4; ++i) {
                if (nNibble & (1 << i)) nLines = static_cast<BYTE>(nLines | m_pins.data[i]);
            }
            m_lines[bRs][nNibble] = nLines;
        }
    }
}

BOOL CLcdWiring::WriteIdle() {
    m_bytes.assign(1, m_nIdle);
    return Send(0);
}

BYTE CLcdWiring::Lines(bool bRs, BYTE nNibble) const {
    return m_lines[bRs ? 1 : 0][nNibble & 0x0F];
}

BYTE CLcdWiring::Enable(int nController) const { return nController == 1 ? m_pins.e2 : m_pins.e; }

// Inline: every character of a redraw comes through here.
inline BOOL CLcdWiring::Put(const BYTE* pBytes, DWORD nBytes) {
    DWORD dwWritten = 0;
    const FT_STATUS status = m_ft.Write(const_cast<BYTE*>(pBytes), nBytes, &dwWritten);
    // The chip had the bytes by the time the write came back (a failed one may
    // have left some there too); they go out behind those before them.
    m_qwPinsOutUs = std::max(tavik::MicrosecondsNow(), m_qwPinsOutUs) + SlowestPinsUs(nBytes);
    return status == FT_OK;
}

// The nibble presented with E low, strobed high and dropped again: the
// controller latches it on the falling edge, and the burst ends with E low so
// the data lines are free for the keys afterwards.
void CLcdWiring::FrameNibble(BYTE nLines, BYTE nE) {
    m_bytes.push_back(nLines);
    m_bytes.push_back(static_cast<BYTE>(nLines | nE));
    m_bytes.push_back(nLines);
}

BOOL CLcdWiring::WriteByte(int nController, bool bData, BYTE nValue, ULONGLONG qwHoldUs) {
    // A character or a short instruction, as a redraw writes dozens of: its
    // bytes framed on the stack, the same bytes as below.
    const DWORD nHold = HoldBytes(qwHoldUs);
    BYTE bytes[64];
    if (6 + nHold <= sizeof(bytes)) {
        const BYTE nE = Enable(nController);
        const BYTE nHigh = Lines(bData, static_cast<BYTE>(nValue >> 4));
        const BYTE nLow = Lines(bData, static_cast<BYTE>(nValue & 0x0F));
        bytes[0] = nHigh;
        bytes[1] = static_cast<BYTE>(nHigh | nE);
        bytes[2] = nHigh;
        bytes[3] = nLow;
        bytes[4] = static_cast<BYTE>(nLow | nE);
        std::fill(bytes + 5, bytes + 6 + nHold, nLow);
        return Put(bytes, 6 + nHold);
    }
    m_bytes.clear();
    FrameNibble(Lines(bData, static_cast<BYTE>(nValue >> 4)), Enable(nController));
    FrameNibble(Lines(bData, static_cast<BYTE>(nValue & 0x0F)), Enable(nController));
    return Send(qwHoldUs);
}

BOOL CLcdWiring::WriteNibble(int nController, BYTE nNibble, ULONGLONG qwHoldUs) {
    m_bytes.clear();
    FrameNibble(Lines(false, nNibble), Enable(nController));
    return Send(qwHoldUs);
}

// The hold is the chip's own clock keeping time: the controller is left alone
// for as long as the copies take to go out, and the next write's bytes queue
// behind them, however soon it comes.
BOOL CLcdWiring::Send(ULONGLONG qwHoldUs) {
    m_bytes.insert(m_bytes.end(), HoldBytes(qwHoldUs), m_bytes.back());
    return Put(m_bytes.data(), static_cast<DWORD>(m_bytes.size()));
}

void CLcdWiring::WaitForPins() const {
    if (tavik::MicrosecondsNow() < m_qwPinsOutUs) tavik::WaitUntilMicroseconds(m_qwPinsOutUs);
}

BOOL CLcdWiring::Abandon(bool bInBitBang) {
    if (bInBitBang) m_ft.SetBitMode(0, FT_BITMODE_RESET);
    m_ft.Close();
    return FALSE;
}

BOOL CLcdWiring::SetUp(int nDevice) {
    if (m_ft.Open(nDevice) != FT_OK) return FALSE;

    // A call that fails here leaves the chip in a state nobody knows: the
    // device is given back, to be tried afresh.
    if (m_ft.ResetDevice() != FT_OK || m_ft.Purge(FT_PURGE_RX | FT_PURGE_TX) != FT_OK ||
        m_ft.SetBaudRate(kBaudRate) != FT_OK) {
        return Abandon(false);
    }

    // Still in the normal interface: this byte goes out on the serial line, not the pins.
    BYTE zero = 0x00;
    DWORD dwWritten = 0;
    const FT_STATUS status = m_ft.Write(&zero, 1, &dwWritten);
    m_qwPinsOutUs = tavik::MicrosecondsNow() + SlowestPinsUs(1);
    if (status != FT_OK) return Abandon(false);
    if (m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) != FT_OK) return Abandon(false);
    return TRUE;
}

void CLcdWiring::GiveBack(int nModeResetTries) {
    // Left in bit-bang mode, the chip would keep driving the panel's pins
    // after the program has gone; a mode change may overtake bytes still in
    // the chip's buffer.
    WaitForPins();
    for (int nTry = 1; m_ft.SetBitMode(0, FT_BITMODE_RESET) != FT_OK && nTry < nModeResetTries;
         ++nTry) {
        tavik::WaitUntilMicroseconds(tavik::MicrosecondsNow() + kModeResetRetryMs * 1000ull);
    }
    m_ft.Close();
}

BOOL CLcdWiring::ReadKeys(int& nKeys) {
    // The keys take the data lines only once the bytes before are off them:
    // nothing says a mode change waits for the chip's buffer. The last pin
    // byte of every write has E low, so the controller ignores the data lines
    // while the keys drive them.
    WaitForPins();
    UCHAR nPins = 0;
    const bool bRead = m_ft.SetBitMode(static_cast<UCHAR>(kAllOutputs & ~m_nDataPins),
                                       FT_BITMODE_ASYNC_BITBANG) == FT_OK &&
                       m_ft.GetBitMode(&nPins) == FT_OK;
    // The byte is not the key lines when the read failed: no key, rather than
    // a press that never happened.
    nKeys = -1;
    if (bRead) {
        nKeys = 0;
        for (int i = 0; i < 4; ++i) {
            if (nPins & m_pins.data[i]) nKeys |= 1 << i;
        }
    }
    // Data pins left as inputs would take the next instruction's lines.
    return bRead && m_ft.SetBitMode(kAllOutputs, FT_BITMODE_ASYNC_BITBANG) == FT_OK;
}
