#include "sim/EmulatedPanel.h"

#include <cstdint>
#include <cstdio>

#include "sim/BitBangChip.h"
#include "sim/Hd44780.h"
#include "sim/ViolationLog.h"

namespace sim {

namespace {

constexpr BYTE kPinRs = 0x10;    // pin 4: LCD RS
constexpr BYTE kPinE = 0x20;     // pin 5: LCD E
constexpr BYTE kLcdPins = 0x1F;  // pins 0-4: DB4-DB7 and RS, which must be driven when E falls

const char* CallName(D2xxCall call) {
    switch (call) {
        case D2xxCall::Open:
            return "FT_Open";
        case D2xxCall::Close:
            return "FT_Close";
        case D2xxCall::Write:
            return "FT_Write";
        case D2xxCall::SetBaudRate:
            return "FT_SetBaudRate";
        case D2xxCall::ResetDevice:
            return "FT_ResetDevice";
        case D2xxCall::Purge:
            return "FT_Purge";
        case D2xxCall::SetBitMode:
            return "FT_SetBitMode";
        case D2xxCall::GetBitMode:
            return "FT_GetBitMode";
    }
    return "FT_?";
}

std::string Hex(unsigned nValue) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "0x%02X", nValue & 0xFFu);
    return sz;
}

// What a person could see, to tell whether a call changed it.
struct Sight {
    std::array<BYTE, 16> row0{};
    std::array<BYTE, 16> row1{};
    std::array<BYTE, CHd44780::kCgramSize> cgram{};
    bool bDisplayOn = false;  // a view may draw a dark panel differently from an empty one
    bool bCursor = false;
    bool bBlink = false;
    int nCursorAt = -1;

    bool operator==(const Sight& o) const {
        return row0 == o.row0 && row1 == o.row1 && cgram == o.cgram && bDisplayOn == o.bDisplayOn &&
               bCursor == o.bCursor && bBlink == o.bBlink && nCursorAt == o.nCursorAt;
    }
};

}  // namespace

struct CEmulatedPanel::Impl {
    struct Fault {
        bool bArmed = false;
        FT_STATUS status = FT_OK;
        int nUsesLeft = 0;  // uses that still succeed before the fault strikes
    };

    CViolationLog log;
    CBitBangChip chip;
    CHd44780 lcd{log};

    bool bOpen = false;
    FT_HANDLE hHandle = nullptr;
    unsigned nOpens = 0;

    bool bUnplugged = false;
    std::array<Fault, 8> faults{};

    std::vector<CallRecord> calls;
    bool bLogCalls = true;
    unsigned long nCallNumber = 0;  // every call since construction, for violation lines
    std::function<void()> listener;
    BYTE nSeenMask = 0;  // the output pins when the controller last looked at the lines

    // A handle is an address inside this object, different for each open, so a
    // handle from an earlier open or from another panel is never taken as valid.
    FT_HANDLE MakeHandle() {
        const size_t nOffset = 1 + nOpens % (sizeof(Impl) - 1);
        return reinterpret_cast<FT_HANDLE>(reinterpret_cast<char*>(this) + nOffset);
    }

    bool IsValid(FT_HANDLE h) const { return bOpen && h == hHandle; }

    // An injected fault for this use of the call, if any.
    bool Injected(D2xxCall call, FT_STATUS* pStatus) {
        if (bUnplugged) {
            *pStatus = call == D2xxCall::Open ? FT_DEVICE_NOT_FOUND : FT_IO_ERROR;
            return true;
        }
        Fault& f = faults[static_cast<size_t>(call)];
        if (!f.bArmed) {
            return false;
        }
        if (f.nUsesLeft > 0) {
            --f.nUsesLeft;
            return false;
        }
        *pStatus = f.status;
        return true;
    }

    // Numbers the call for the violation lines it may add; returns its number.
    unsigned long BeginCall(D2xxCall call, const std::string& args) {
        ++nCallNumber;
        log.SetContext(std::string(CallName(call)) + args + " #" + std::to_string(nCallNumber));
        return nCallNumber;
    }

    FT_STATUS Record(CallRecord record) {
        if (bLogCalls) calls.push_back(record);
        log.SetContext("");
        return record.status;
    }

    // Runs one call and tells the listener when what a person sees has changed.
    template <typename Call>
    FT_STATUS Watched(Call call) {
        const Sight before = Look();
        const FT_STATUS status = call();
        if (listener && !(Look() == before)) {
            listener();
        }
        return status;
    }

    Sight Look() const {
        Sight s;
        s.row0 = lcd.VisibleCodes(0);
        s.row1 = lcd.VisibleCodes(1);
        for (int i = 0; i < CHd44780::kCgramSize; ++i) {
            s.cgram[static_cast<size_t>(i)] = lcd.Cgram(i);
        }
        s.bDisplayOn = lcd.IsDisplayOn();
        s.bCursor = lcd.IsDisplayOn() && lcd.IsCursorOn();
        s.bBlink = lcd.IsDisplayOn() && lcd.IsBlinkOn();
        if (s.bCursor || s.bBlink) {
            s.nCursorAt = lcd.AddressCounter() | (lcd.IsAddressInCgram() ? 0x100 : 0);
        }
        return s;
    }

    // The controller follows the pins only while the chip drives them in
    // bit-bang mode; in the normal interface the panel is left alone.
    void PinsChanged() {
        if (!chip.IsBitBang()) {
            return;
        }
        const BYTE nLevels = chip.Levels();
        const CHd44780::Lines& before = lcd.CurrentLines();
        const bool bFalling = before.bE && (nLevels & kPinE) == 0;
        // The nibble was set up while E was high, so pins that were inputs then
        // count as much as pins that are inputs now.
        const BYTE nInputs = static_cast<BYTE>(~(chip.OutputMask() & nSeenMask) & kLcdPins);
        if (bFalling && nInputs != 0) {
            log.Add("nibble latched while pins " + Hex(nInputs) + " are inputs");
        }
        nSeenMask = chip.OutputMask();
        CHd44780::Lines lines;
        lines.nData = nLevels & 0x0F;
        lines.bRs = (nLevels & kPinRs) != 0;
        lines.bE = (nLevels & kPinE) != 0;
        lcd.SetLines(lines);
    }

    // A key moves the level of its line, which the controller sees when E falls
    // while the line is an input.
    void SetKey(int nLine, bool bHeld) {
        Watched([&]() -> FT_STATUS {
            log.SetContext("key " + std::to_string(nLine) + (bHeld ? " pressed" : " released"));
            chip.SetKey(nLine, bHeld);
            PinsChanged();
            log.SetContext("");
            return FT_OK;
        });
    }

    void CheckHalfPair(const char* pszWhere) {
        if (lcd.IsFourBit() && lcd.IsHalfPair()) {
            log.Add(std::string("nibble pair left half done ") + pszWhere);
        }
    }
};

CEmulatedPanel::CEmulatedPanel() : m_pImpl(std::make_unique<Impl>()) {}

CEmulatedPanel::~CEmulatedPanel() = default;

FT_STATUS CEmulatedPanel::Open(int nDevice, FT_HANDLE* pHandle) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::Open, "");
        CallRecord rec{D2xxCall::Open, {}, static_cast<ULONG>(nDevice), 0, FT_OK};
        if (d.Injected(D2xxCall::Open, &rec.status)) {
            return d.Record(rec);
        }
        if (pHandle == nullptr) {
            rec.status = FT_INVALID_PARAMETER;
        } else if (nDevice != 0) {
            rec.status = FT_DEVICE_NOT_FOUND;
        } else if (d.bOpen) {
            // One handle at a time, as with the vendor's driver for a device in use.
            rec.status = FT_DEVICE_NOT_OPENED;
        }
        if (rec.status != FT_OK) {
            // The vendor does not promise what a failed open leaves in the handle.
            if (pHandle != nullptr) {
                *pHandle = nullptr;
            }
            return d.Record(rec);
        }
        // The panel hangs on the chip's supply: it came up with this object and
        // keeps its state across closes and opens while the device stays plugged.
        ++d.nOpens;
        d.bOpen = true;
        d.hHandle = d.MakeHandle();
        *pHandle = d.hHandle;
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::Close(FT_HANDLE hDevice) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::Close, "");
        CallRecord rec{D2xxCall::Close, {}, 0, 0, FT_OK};
        if (d.Injected(D2xxCall::Close, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
            return d.Record(rec);
        }
        // Closing the handle does not change the chip's mode or its pins.
        d.CheckHalfPair("at close");
        d.bOpen = false;
        d.hHandle = nullptr;
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes,
                                LPDWORD pnWritten) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        const unsigned long nCall = d.BeginCall(D2xxCall::Write, "");
        CallRecord rec{D2xxCall::Write, {}, 0, 0, FT_OK};
        const BYTE* pBytes = static_cast<const BYTE*>(pBuffer);
        if (pBytes != nullptr) {
            rec.bytes.assign(pBytes, pBytes + nBytes);
        }
        if (pnWritten != nullptr) {
            *pnWritten = 0;
        }
        if (d.Injected(D2xxCall::Write, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
            return d.Record(rec);
        }
        if (pBytes == nullptr && nBytes > 0) {
            rec.status = FT_INVALID_PARAMETER;
            return d.Record(rec);
        }
        for (DWORD i = 0; i < nBytes; ++i) {
            d.log.SetContext("FT_Write #" + std::to_string(nCall) + ", byte " + std::to_string(i) +
                             " (" + Hex(pBytes[i]) + ")");
            d.chip.WriteByte(pBytes[i]);
            d.PinsChanged();
        }
        d.log.SetContext("FT_Write #" + std::to_string(nCall));
        // With E still high the next change of the data pins (a key read turning
        // them into inputs, say) would be taken by the controller.
        if (nBytes > 0 && d.chip.IsBitBang() && (d.chip.Levels() & kPinE) != 0) {
            d.log.Add("E left high at the end of the write");
        }
        if (pnWritten != nullptr) {
            *pnWritten = nBytes;
        }
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::SetBaudRate, "");
        CallRecord rec{D2xxCall::SetBaudRate, {}, nBaud, 0, FT_OK};
        if (d.Injected(D2xxCall::SetBaudRate, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
        } else if (nBaud < 183 || nBaud > 3000000) {
            // The chip's divider reaches from 3 Mbaud down to about 183 baud.
            rec.status = FT_INVALID_BAUD_RATE;
        } else {
            d.chip.SetBaudRate(nBaud);
        }
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::ResetDevice(FT_HANDLE hDevice) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::ResetDevice, "");
        CallRecord rec{D2xxCall::ResetDevice, {}, 0, 0, FT_OK};
        if (d.Injected(D2xxCall::ResetDevice, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
        }
        // A port reset empties the chip's buffers (which the model does not keep:
        // every write reaches the pins at once) and leaves the bit mode, the pins
        // and the baud rate as they were.
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::Purge(FT_HANDLE hDevice, ULONG nMask) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::Purge, "");
        CallRecord rec{D2xxCall::Purge, {}, nMask, 0, FT_OK};
        if (d.Injected(D2xxCall::Purge, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
        } else if ((nMask & ~static_cast<ULONG>(FT_PURGE_RX | FT_PURGE_TX)) != 0) {
            rec.status = FT_INVALID_PARAMETER;
        }
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::SetBitMode, "(" + Hex(nMask) + ", " + std::to_string(nMode) + ")");
        CallRecord rec{D2xxCall::SetBitMode, {}, nMask, nMode, FT_OK};
        if (d.Injected(D2xxCall::SetBitMode, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
            return d.Record(rec);
        }
        if (nMode != FT_BITMODE_RESET && nMode != FT_BITMODE_ASYNC_BITBANG) {
            // Synchronous, MPSSE and the other modes are not wired to anything here.
            d.log.Add("bit mode " + Hex(nMode) + " is not one this panel can work in");
            rec.status = FT_INVALID_PARAMETER;
            return d.Record(rec);
        }
        if (nMode == FT_BITMODE_RESET) {
            d.CheckHalfPair("on leaving bit-bang mode");
        }
        d.chip.SetBitMode(nMask, nMode);
        d.PinsChanged();
        return d.Record(rec);
    });
}

FT_STATUS CEmulatedPanel::GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.BeginCall(D2xxCall::GetBitMode, "");
        CallRecord rec{D2xxCall::GetBitMode, {}, 0, 0, FT_OK};
        if (d.Injected(D2xxCall::GetBitMode, &rec.status)) {
            return d.Record(rec);
        }
        if (!d.IsValid(hDevice)) {
            rec.status = FT_INVALID_HANDLE;
        } else if (pValue == nullptr) {
            rec.status = FT_INVALID_PARAMETER;
        } else {
            // The instantaneous levels of all eight pins, inputs and outputs alike.
            *pValue = d.chip.Levels();
        }
        return d.Record(rec);
    });
}

void CEmulatedPanel::PressKey(int nLine) { m_pImpl->SetKey(nLine, true); }

void CEmulatedPanel::ReleaseKey(int nLine) { m_pImpl->SetKey(nLine, false); }

void CEmulatedPanel::ReleaseAllKeys() {
    for (int i = 0; i < 4; ++i) {
        ReleaseKey(i);
    }
}

bool CEmulatedPanel::IsKeyHeld(int nLine) const { return m_pImpl->chip.IsKeyHeld(nLine); }

void CEmulatedPanel::FailFrom(D2xxCall call, FT_STATUS status, int nAfter) {
    Impl::Fault& f = m_pImpl->faults[static_cast<size_t>(call)];
    f.bArmed = true;
    f.status = status;
    f.nUsesLeft = nAfter < 0 ? 0 : nAfter;
}

void CEmulatedPanel::Unplug() { m_pImpl->bUnplugged = true; }

void CEmulatedPanel::Replug() {
    // The link comes back as it was: same handle, and the panel kept its state.
    m_pImpl->bUnplugged = false;
    m_pImpl->faults = {};
}

std::string CEmulatedPanel::RowPicture(int nRow) const {
    if (nRow != 0 && nRow != 1) {
        return std::string();
    }
    std::string s;
    for (BYTE nCode : RowCodes(nRow)) {
        if (nCode >= 0x20 && nCode <= 0x7E) {
            s += static_cast<char>(nCode);
        } else if (nCode <= 0x0F) {
            // Codes 0-7 and 8-15 both show CGRAM glyph code & 7.
            s += "{" + std::to_string(nCode & 7) + "}";
        } else {
            s += '.';
        }
    }
    return s;
}

std::array<BYTE, 16> CEmulatedPanel::RowCodes(int nRow) const {
    return m_pImpl->lcd.VisibleCodes(nRow);
}

std::string CEmulatedPanel::Picture() const { return RowPicture(0) + "\n" + RowPicture(1); }

std::array<BYTE, 8> CEmulatedPanel::Glyph(int n) const {
    std::array<BYTE, 8> rows{};
    if (n < 0 || n > 7) {
        return rows;
    }
    for (int i = 0; i < 8; ++i) {
        rows[static_cast<size_t>(i)] = m_pImpl->lcd.Cgram(n * 8 + i) & 0x1F;
    }
    return rows;
}

BYTE CEmulatedPanel::Ddram(int nAddress) const { return m_pImpl->lcd.Ddram(nAddress); }

bool CEmulatedPanel::IsInitialised() const { return m_pImpl->lcd.IsInitialised(); }
bool CEmulatedPanel::IsFourBit() const { return m_pImpl->lcd.IsFourBit(); }
bool CEmulatedPanel::IsTwoLine() const { return m_pImpl->lcd.IsTwoLine(); }
bool CEmulatedPanel::IsDisplayOn() const { return m_pImpl->lcd.IsDisplayOn(); }
bool CEmulatedPanel::IsCursorOn() const { return m_pImpl->lcd.IsCursorOn(); }
bool CEmulatedPanel::IsBlinkOn() const { return m_pImpl->lcd.IsBlinkOn(); }
int CEmulatedPanel::AddressCounter() const { return m_pImpl->lcd.AddressCounter(); }
bool CEmulatedPanel::IsAddressInCgram() const { return m_pImpl->lcd.IsAddressInCgram(); }
bool CEmulatedPanel::IsIncrement() const { return m_pImpl->lcd.IsIncrement(); }
bool CEmulatedPanel::IsEntryShift() const { return m_pImpl->lcd.IsEntryShift(); }
int CEmulatedPanel::DisplayShift() const { return m_pImpl->lcd.DisplayShift(); }

bool CEmulatedPanel::IsOpen() const { return m_pImpl->bOpen; }
BYTE CEmulatedPanel::BitMode() const { return m_pImpl->chip.Mode(); }
BYTE CEmulatedPanel::OutputMask() const { return m_pImpl->chip.OutputMask(); }
BYTE CEmulatedPanel::PinLevels() const { return m_pImpl->chip.Levels(); }
ULONG CEmulatedPanel::BaudRate() const { return m_pImpl->chip.BaudRate(); }
const std::vector<BYTE>& CEmulatedPanel::SerialOut() const { return m_pImpl->chip.SerialOut(); }

const std::vector<std::string>& CEmulatedPanel::Violations() const { return m_pImpl->log.Lines(); }
void CEmulatedPanel::ClearViolations() { m_pImpl->log.Clear(); }

const std::vector<CallRecord>& CEmulatedPanel::Calls() const { return m_pImpl->calls; }

int CEmulatedPanel::CountCalls(D2xxCall call) const {
    int n = 0;
    for (const CallRecord& rec : m_pImpl->calls) {
        if (rec.call == call) {
            ++n;
        }
    }
    return n;
}

void CEmulatedPanel::ClearCalls() { m_pImpl->calls.clear(); }

void CEmulatedPanel::SetCallLogging(bool bOn) {
    m_pImpl->bLogCalls = bOn;
    if (!bOn) m_pImpl->calls.clear();
}

void CEmulatedPanel::SetChangeListener(std::function<void()> listener) {
    m_pImpl->listener = std::move(listener);
}

}  // namespace sim
