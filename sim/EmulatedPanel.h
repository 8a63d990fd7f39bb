// The emulated panel: an FTDI chip in bit-bang mode with an HD44780 character
// LCD and four keys on its pins, served through the eight D2XX calls. It is
// written from the chip's and the controller's documented behaviour, not from
// the program's driver, so that it can disagree with it: about what the pins
// carry, and about time.
//
// Time: each call is synchronous, as over USB, and holds its caller for its
// round trip. The chip takes it somewhere within that round trip, as a
// completed USB transfer promises no more than that the device has the data:
// a write comes back once the chip has its bytes, not once they are on the
// pins. The bytes of a write go out one pin-clock period apart, after those of
// the write before (two writes that meet in the chip's buffer go out back to
// back, as one packet would); the other calls act once the bytes before them
// are out, but a mode change that reaches the chip before then is named, since
// nothing promises that it waits for them. The controller is busy after each
// instruction for its execution time at its oscillator and ignores what comes
// meanwhile.
//
// The link is fixed (a set latency, an exact pin clock) unless SetLink gives
// it a seed: then each call's round trip is drawn, and on the parts with
// uneven pulse widths each pin byte may come up to half a period late; the
// pin clock runs at 16 pin bytes a baud period unless told, or drawn, to run
// at another of the rates the chip type has been found to have.
//
// The panel is a 16x2 module with DB4-DB7 on pins 0-3, RS on 4 and E on 5
// unless SetModule and SetWiring make it another: any size of PanelModule,
// one controller or two, on any PinWiring. A run of equal pin bytes is one
// level held for as long as the run lasts, however long it is.
//
// Public interface only; the model behind it lives in the other files of sim/.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"
#include "sim/PanelModule.h"
#include "sim/PinWiring.h"
#include "sim/TimeBase.h"
#include "sim/UnevenLink.h"

namespace sim {

// Not thread-safe: a view that runs on another thread serialises its calls.
class CEmulatedPanel : public tavik::ID2xxBackend {
public:
    // The controller's oscillator. The datasheet gives its execution times at
    // the nominal 270 kHz; with the usual resistor its range reaches down to
    // about 190 kHz, where every instruction takes 270/190 times as long.
    static constexpr int kNominalOscillatorKHz = 270;
    static constexpr int kSlowestOscillatorKHz = 190;
    // The link latency unless set: the shortest round trip a PC gives a
    // synchronous write to a full-speed chip. Host controllers schedule USB
    // traffic in frames and report a transfer done at the end of one: 1 ms
    // frames for the full-speed controllers of older PCs (OHCI, UHCI; FTDI's
    // AN232B-04 gives "at least 1 millisecond" for a write), 125 us microframes
    // for a USB 2.0 host, which reaches a full-speed chip through split
    // transactions of a transaction translator (USB 2.0, chapters 8 and 11).
    static constexpr unsigned kShortestLinkLatencyUs = 125;

    // The panel powers up now, on time's clock, as when it is plugged in.
    explicit CEmulatedPanel(ITimeBase& time);
    ~CEmulatedPanel() override;
    CEmulatedPanel(const CEmulatedPanel&) = delete;
    CEmulatedPanel& operator=(const CEmulatedPanel&) = delete;

    // --- the eight D2XX calls (device 0 only; any other number is not found)
    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override;
    FT_STATUS Close(FT_HANDLE hDevice) override;
    FT_STATUS Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) override;
    FT_STATUS SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) override;
    FT_STATUS ResetDevice(FT_HANDLE hDevice) override;
    FT_STATUS Purge(FT_HANDLE hDevice, ULONG nMask) override;
    FT_STATUS SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) override;
    FT_STATUS GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) override;

    // --- the module and its wiring. What is plugged in is decided at power-up:
    // these take effect at once on a panel that no D2XX call has reached since
    // it was made or plugged back in (as if it had been plugged in so), and
    // otherwise at the next Replug.
    void SetModule(const PanelModule& module);
    void SetWiring(const PinWiring& wiring);
    // DB0-DB3 tied to ground rather than left open: the 8-bit instructions of
    // the wake-up then carry 0x0 in their low half, so the switch to 4 bits
    // acts as 0x20 (one line) and only a function set in 4-bit mode gives two
    // lines. Takes effect at once.
    void SetLowDataLinesTiedLow(bool bTiedLow);
    const PanelModule& Module() const;
    const PinWiring& Wiring() const;

    // --- the physics that is the user's to choose
    void SetOscillatorKHz(int nKHz);
    // Every call's round trip the same, the chip taking the call at its end.
    // The pin clock stays as it is.
    void SetLinkLatencyUs(unsigned nUs);
    // Each call's round trip drawn from the profile's seed, and the pin clock
    // the profile gives or draws for the chip type.
    void SetLink(const LinkProfile& profile);
    // Decides how even the pin clock is on a seeded link (FT232R unless set),
    // and which pin clocks a link that draws one draws from.
    void SetChipType(ChipType type);
    // Pin bytes a baud period (kDocumentedPinClockFactor unless set), until
    // the next SetLink; 0 or less is ignored.
    void SetPinClockFactor(int nFactor);
    int PinClockFactor() const;
    // A 3 V panel needs 40 ms after power-up rather than 15.
    void SetThreeVoltSupply(bool bThreeVolt);

    // --- the keys: a held key pulls its data line (0-3: DB4-DB7) low
    void PressKey(int nLine);
    void ReleaseKey(int nLine);
    void ReleaseAllKeys();
    bool IsKeyHeld(int nLine) const;

    // --- the cable. Unplugged, every handle dies for good and the panel, which
    // the USB cable powers, goes dark and loses what it held; every call fails
    // with FT_IO_ERROR, FT_Open with FT_DEVICE_NOT_FOUND. Plugged back, the
    // chip and the controller power up afresh (normal interface; 8-bit
    // interface, display off), and only a new FT_Open reaches them.
    void Unplug();
    void Replug();
    bool IsPlugged() const;

    // --- what a person would see: the module's rows of cells
    int Columns() const;
    int Rows() const;
    // Character codes 0x20-0x7E as themselves, a custom glyph (codes 0-15) as
    // "{n}" with n = code & 7, anything else as '.'. "CPU: 50% {5}{5}{5}{2}{0}{0}{0}".
    // "" for a row the module does not have.
    std::string RowPicture(int nRow) const;
    // The character codes of the visible cells of a row, Columns() of them
    // (none for a row the module does not have). A dark cell (no power,
    // display off, or on line 2 of a controller in one-line mode) reads as 0x20.
    std::vector<BYTE> RowCodes(int nRow) const;
    // Every row, one per line, for failure messages.
    std::string Picture() const;
    // The 8 rows (low five bits) of custom glyph n (0-7) of a controller; a
    // cell shows its own row's controller's (Module().ControllerOf(row)).
    std::array<BYTE, 8> Glyph(int n, int nController = 0) const;
    BYTE Ddram(int nAddress, int nController = 0) const;  // 0x00-0x7F
    // Lit: the module has power and its backlight pin (if it has one) is at
    // the level that lights it.
    bool IsBacklightOn() const;

    // --- controller state: of controller 0 (on E) unless told, 1 on the second E
    int Controllers() const;
    // The wake-up and the switch to 4 bits were seen.
    bool IsInitialised(int nController = 0) const;
    bool IsFourBit(int nController = 0) const;
    bool IsTwoLine(int nController = 0) const;
    bool IsDisplayOn(int nController = 0) const;
    bool IsCursorOn(int nController = 0) const;
    bool IsBlinkOn(int nController = 0) const;
    int AddressCounter(int nController = 0) const;
    // The address counter points into CGRAM, not DDRAM.
    bool IsAddressInCgram(int nController = 0) const;
    // Entry mode: the address counter counts up; the display shifts with it.
    bool IsIncrement(int nController = 0) const;
    bool IsEntryShift(int nController = 0) const;
    // When the controller takes its next nibble, on the time base's clock.
    uint64_t ControllerReadyAtNs(int nController = 0) const;
    // The later of every controller's.
    uint64_t AllControllersReadyAtNs() const;

    // --- chip state
    bool IsOpen() const;
    BYTE BitMode() const;     // 0: normal interface, 1: asynchronous bit-bang
    BYTE OutputMask() const;  // bit n set: pin n is an output
    BYTE PinLevels() const;   // what FT_GetBitMode would read now
    ULONG BaudRate() const;
    const std::vector<BYTE>& SerialOut() const;  // bytes written outside bit-bang mode
    // When the last byte written so far reaches the pins.
    uint64_t PinsDoneAtNs() const;

    // --- what a real panel would not have accepted, in order, one line each
    // (the first thousand; ViolationCount() counts them all)
    const std::vector<std::string>& Violations() const;
    unsigned long ViolationCount() const;
    void ClearViolations();

    // Called after anything a person could see has changed (display contents,
    // glyphs, display on/off, the backlight); views redraw from it.
    void SetChangeListener(std::function<void()> listener);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace sim
