// The FTDI chip's eight data pins, as FTDI's bit-bang description has them. In
// the normal (serial) interface, bytes written go out on the serial line and
// the pins are not ours to drive. In asynchronous bit-bang mode (FT_SetBitMode
// mode 1) each pin whose mask bit is set is an output and drives the matching
// bit of the last byte written; the other pins are inputs and read what drives
// them. The rate at which bytes reach the pins is not modelled: each byte simply
// follows the one before.
#pragma once

#include <array>
#include <vector>

#include "win32/Win32.h"

namespace sim {

class CBitBangChip {
public:
    CBitBangChip() { PowerUp(); }

    void PowerUp();

    // FT_SetBitMode: mode 0 back to the normal interface, 1 asynchronous bit-bang.
    void SetBitMode(BYTE nMask, BYTE nMode);
    bool IsBitBang() const { return m_nMode == 1; }
    BYTE Mode() const { return m_nMode; }
    // The pins that are outputs now: none outside bit-bang mode.
    BYTE OutputMask() const { return IsBitBang() ? m_nMask : 0; }

    // One byte given to FT_Write: onto the output pins in bit-bang mode, onto
    // the serial line otherwise.
    void WriteByte(BYTE nByte);
    const std::vector<BYTE>& SerialOut() const { return m_serialOut; }

    // A held key pulls its line (pins 0-3) low.
    void SetKey(int nLine, bool bHeld);
    bool IsKeyHeld(int nLine) const;

    // The instantaneous level of each pin: an output its driven level, an input
    // 0 while something pulls it low (a held key on pins 0-3), 1 otherwise.
    BYTE Levels() const;

    ULONG BaudRate() const { return m_nBaud; }
    void SetBaudRate(ULONG nBaud) { m_nBaud = nBaud; }

private:
    BYTE m_nMode = 0;
    BYTE m_nMask = 0;
    BYTE m_nLatch = 0;  // the last byte written in bit-bang mode; pins hold it
    std::array<bool, 4> m_keys{};
    ULONG m_nBaud = 9600;
    std::vector<BYTE> m_serialOut;
};

}  // namespace sim
