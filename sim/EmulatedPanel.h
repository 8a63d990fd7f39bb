// The emulated panel: an FTDI chip in bit-bang mode with an HD44780 character
// LCD and four keys on its pins, served through the eight D2XX calls. It is
// written from the chip's and the controller's documented behaviour, not from
// the program's driver, so that it can disagree with it.
//
// Public interface only; the model behind it lives in the other files of sim/.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"

namespace sim {

enum class D2xxCall { Open, Close, Write, SetBaudRate, ResetDevice, Purge, SetBitMode, GetBitMode };

// One D2XX call as the chip saw it.
struct CallRecord {
    D2xxCall call;
    std::vector<BYTE> bytes;   // Write: the bytes given
    ULONG arg1 = 0;            // Open: device; SetBaudRate: baud; Purge: mask; SetBitMode: mask
    ULONG arg2 = 0;            // SetBitMode: mode
    FT_STATUS status = FT_OK;  // what the call returned
};

// Not thread-safe: a view that runs on another thread serialises its calls.
class CEmulatedPanel : public tavik::ID2xxBackend {
public:
    CEmulatedPanel();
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

    // --- the keys: a held key pulls its line (0-3) low
    void PressKey(int nLine);
    void ReleaseKey(int nLine);
    void ReleaseAllKeys();
    bool IsKeyHeld(int nLine) const;

    // --- faults: from its nAfter-th next use on (0: the very next one), the call
    // returns status and does nothing. Unplug makes every call fail with
    // FT_IO_ERROR (FT_Open with FT_DEVICE_NOT_FOUND); Replug undoes all faults.
    void FailFrom(D2xxCall call, FT_STATUS status, int nAfter = 0);
    void Unplug();
    void Replug();

    // --- what a person would see: row 0 or 1, the 16 visible cells
    // Character codes 0x20-0x7E as themselves, a custom glyph (codes 0-15) as
    // "{n}" with n = code & 7, anything else as '.'. "CPU: 50% {5}{5}{5}{2}{0}{0}{0}".
    std::string RowPicture(int nRow) const;
    // The character codes of the 16 visible cells of a row.
    // A dark cell (display off, or row 1 in one-line mode) reads as 0x20.
    std::array<BYTE, 16> RowCodes(int nRow) const;
    // Both rows, one per line, for failure messages.
    std::string Picture() const;
    // The 8 rows (low five bits) of custom glyph n (0-7).
    std::array<BYTE, 8> Glyph(int n) const;
    BYTE Ddram(int nAddress) const;  // 0x00-0x7F

    // --- controller state
    bool IsInitialised() const;  // the wake-up sequence and the switch to 4 bits were seen
    bool IsFourBit() const;
    bool IsTwoLine() const;
    bool IsDisplayOn() const;
    bool IsCursorOn() const;
    bool IsBlinkOn() const;
    int AddressCounter() const;
    bool IsAddressInCgram() const;  // the address counter points into CGRAM, not DDRAM
    bool IsIncrement() const;       // entry mode: the address counter counts up
    bool IsEntryShift() const;      // entry mode: the display shifts on each DDRAM write
    int DisplayShift() const;       // DDRAM offset of the leftmost cell (0 after home/clear)

    // --- chip state
    bool IsOpen() const;
    BYTE BitMode() const;     // 0: normal interface, 1: asynchronous bit-bang
    BYTE OutputMask() const;  // bit n set: pin n is an output
    BYTE PinLevels() const;   // what FT_GetBitMode would read now
    ULONG BaudRate() const;
    const std::vector<BYTE>& SerialOut() const;  // bytes written outside bit-bang mode

    // --- what a real panel would not have accepted, in order, one line each
    const std::vector<std::string>& Violations() const;
    void ClearViolations();

    // --- every D2XX call made, in order
    const std::vector<CallRecord>& Calls() const;
    int CountCalls(D2xxCall call) const;
    void ClearCalls();
    // A long-running view reads no call log; switched off, it no longer grows.
    void SetCallLogging(bool bOn);

    // Called after anything a person could see has changed (display contents,
    // glyphs, display on/off); views redraw from it.
    void SetChangeListener(std::function<void()> listener);

private:
    struct Impl;
    std::unique_ptr<Impl> m_pImpl;
};

}  // namespace sim
