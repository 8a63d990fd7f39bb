// The FTDI chip's eight data pins, as FTDI's bit-bang description has them. In
// the normal (serial) interface, bytes written go out on the serial line and
// the pins are not ours to drive. In asynchronous bit-bang mode (FT_SetBitMode
// mode 1) each pin whose mask bit is set is an output and drives the matching
// bit of the last byte written; the other pins are inputs and read what drives
// them. The bytes of a write reach the pins one pin-clock period apart.
#pragma once

#include <array>
#include <cstdint>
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

    // A held key pulls its line low: line n (0-3) is on the pins of bit
    // keyPins[n] (pins 0-3 unless set).
    void SetKeyPins(const std::array<BYTE, 4>& keyPins) { m_keyPins = keyPins; }
    void SetKey(int nLine, bool bHeld);
    bool IsKeyHeld(int nLine) const;

    // The instantaneous level of each pin: an output its driven level, an input
    // 0 while something pulls it low (a held key), 1 otherwise.
    BYTE Levels() const;

    ULONG BaudRate() const { return m_nBaud; }
    void SetBaudRate(ULONG nBaud) { m_nBaud = nBaud; }

    // Pin states a baud period in bit-bang mode. FTDI's bit-bang description
    // gives 16 for the FT232R/FT245R, FT2232C/D and FT-X (614,400 a second at
    // 38400), and FTDI's datasheets no other figure for the H series; parts
    // measured at 4 and 5 are what SetPinClockFactor is for. A property of the
    // part's silicon: it outlives a power-up.
    void SetPinClockFactor(int nFactor) {
        if (nFactor > 0) m_nPinClockFactor = nFactor;
    }
    int PinClockFactor() const { return m_nPinClockFactor; }
    uint64_t PinRate() const {
        return static_cast<uint64_t>(m_nPinClockFactor) * static_cast<uint64_t>(m_nBaud);
    }
    // When byte nIndex of a write reaches the pins, after the write's first byte.
    uint64_t ByteOffsetNs(uint64_t nIndex) const { return nIndex * 1000000000u / PinRate(); }

private:
    BYTE m_nMode = 0;
    BYTE m_nMask = 0;
    BYTE m_nLatch = 0;  // the last byte written in bit-bang mode; pins hold it
    std::array<bool, 4> m_keys{};
    std::array<BYTE, 4> m_keyPins{{0x01, 0x02, 0x04, 0x08}};
    ULONG m_nBaud = 9600;
    int m_nPinClockFactor = 16;
    std::vector<BYTE> m_serialOut;
};

}  // namespace sim
