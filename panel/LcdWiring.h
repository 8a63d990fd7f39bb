// CLcdWiring: how an HD44780's lines reach the bit-bang pins of an FTDI chip in
// 4-bit wiring. It owns the device and knows which pin carries which line, how
// a nibble is framed on them (RS, E or the second controller's E, RW held low,
// the backlight's level in every byte), the link's set-up, the key read-back
// over the data lines, and how fast the chip's pin clock may put bytes out.
// What the bytes mean is the controller's (CLcdPanel), which reaches the pins
// only through this.
#pragma once

#include <vector>

#include "panel/FtDevice.h"
#include "panel/PanelConfig.h"

class CLcdWiring {
public:
    CLcdWiring(const PanelPins& pins, bool bBacklightOn);
    ~CLcdWiring();
    CLcdWiring(const CLcdWiring&) = delete;
    CLcdWiring& operator=(const CLcdWiring&) = delete;

    // Another pin map and backlight, for the bytes from now on.
    void Rewire(const PanelPins& pins, bool bBacklightOn);
    // The backlight's level in the pin bytes from now on.
    void SetBacklight(bool bOn);
    // One pin byte with E low and nothing on the other lines: the backlight's
    // level reaches its pin without the controllers taking anything.
    BOOL WriteIdle();

    // The device opened, reset and purged, its baud rate set, one settling
    // byte on the serial line, then bit-bang mode with every pin an output. A
    // failure gives the device back, and FALSE.
    BOOL SetUp(int nDevice);
    // Once the bytes still in the chip are out, back to the normal interface
    // (up to nModeResetTries tries, a short pause between two), and the device
    // closed, whatever the statuses.
    void GiveBack(int nModeResetTries);
    BOOL HoldsDevice() const { return m_ft.IsOpen(); }

    // One byte for controller nController (0: the one on E, 1: on the second
    // E), an instruction or, with bData, a character or glyph row: high nibble
    // first, six pin bytes, then the last of them again (E low, so the
    // controllers ignore them) for at least qwHoldUs at the fastest pin clock.
    // One write.
    BOOL WriteByte(int nController, bool bData, BYTE nValue, ULONGLONG qwHoldUs);
    // One nibble with RS low, strobed once, and held the same way: the
    // wake-up's 8-bit function sets.
    BOOL WriteNibble(int nController, BYTE nNibble, ULONGLONG qwHoldUs);

    // Once the bytes still in the chip are out, the data pins turned into
    // inputs, read, and turned back into outputs: the key lines, DB4-DB7 in
    // bits 0-3 whatever pins they are on, in nKeys (-1 when they could not be
    // read). FALSE when any of the three calls failed.
    BOOL ReadKeys(int& nKeys);

    // The latest the bytes written so far can all be out on the pins, on the
    // fine clock: counted from each write's return at the slowest pin clock.
    ULONGLONG PinsOutUs() const { return m_qwPinsOutUs; }

    static const ULONG kBaudRate = 38400;

private:
    // The pins for nNibble on DB4-DB7, with RS when bRs, at the backlight's level.
    BYTE Lines(bool bRs, BYTE nNibble) const;
    BYTE Enable(int nController) const;
    // Appends the three pin bytes of a nibble strobed on nE.
    void FrameNibble(BYTE nLines, BYTE nE);
    // Writes the framed bytes and the hold after them.
    BOOL Send(ULONGLONG qwHoldUs);
    // Writes nBytes pin bytes, and counts the time they take to go out.
    BOOL Put(const BYTE* pBytes, DWORD nBytes);
    // Returns once the bytes written so far are out on the pins.
    void WaitForPins() const;
    // A failed set-up gives the device back.
    BOOL Abandon(bool bInBitBang);
    // Works out m_lines and m_nDataPins from the pin map and the backlight.
    void MapLines();

    PanelPins m_pins;
    BYTE m_nIdle;  // in every pin byte: the backlight's level
    // Lines(bRs, nibble) for every nibble, without RS and with it.
    BYTE m_lines[2][16];
    BYTE m_nDataPins;  // DB4-DB7's pins, all together
    CFtDevice m_ft;
    ULONGLONG m_qwPinsOutUs;
    std::vector<BYTE> m_bytes;  // the write being framed
};
