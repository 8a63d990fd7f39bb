#include "sim/EmulatedPanel.h"

#include <algorithm>
#include <cstdint>

#include "sim/BitBangChip.h"
#include "sim/Hd44780.h"
#include "sim/ViolationLog.h"

static_assert(sim::CEmulatedPanel::kNominalOscillatorKHz == sim::CHd44780::kNominalOscillatorKHz,
              "the panel's nominal oscillator is its controller's");

namespace sim {

namespace {

constexpr BYTE kPinRs = 0x10;    // pin 4: LCD RS
constexpr BYTE kPinE = 0x20;     // pin 5: LCD E
constexpr BYTE kLcdPins = 0x1F;  // pins 0-4: DB4-DB7 and RS, which must be driven when E falls

}  // namespace

struct CEmulatedPanel::Impl {
    explicit Impl(ITimeBase& t) : time(t), lcd(log, t.NowNs()) {}

    ITimeBase& time;
    CViolationLog log;
    CBitBangChip chip;
    CHd44780 lcd;

    uint64_t qwLatencyNs = uint64_t{kShortestLinkLatencyUs} * 1000u;
    // A seeded link, or none for the fixed latency and an exact pin clock.
    std::unique_ptr<CUnevenLink> pLink;
    ChipType chipType = ChipType::FT232R;
    // Pin changes happen in time order: this is the last one's time, or after
    // a write the pin clock's next beat.
    uint64_t qwPinsNs = 0;
    // When the last byte written so far reached the pins.
    uint64_t qwLastByteNs = 0;

    bool bOpen = false;
    FT_HANDLE hHandle = nullptr;
    unsigned nOpens = 0;
    bool bUnplugged = false;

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

    // One call's passage: it holds its caller for its round trip, and reaches
    // the chip within it. Returns when it reached the chip.
    uint64_t Arrive(const char* pszCall) {
        const uint64_t qwCalled = time.NowNs();
        const CallTiming timing = pLink ? pLink->NextCall() : CallTiming{qwLatencyNs, qwLatencyNs};
        time.WaitUntilNs(qwCalled + timing.qwReturnNs);
        ++nCallNumber;
        log.ClearContext();
        log.CurrentContext().pszCall = pszCall;
        log.CurrentContext().nNumber = nCallNumber;
        return qwCalled + timing.qwArrivalNs;
    }

    // When a call that reached the chip at qwArrival acts: once the bytes of
    // the writes before it are out.
    uint64_t ActsAt(uint64_t qwArrival) const { return std::max(qwArrival, qwPinsNs); }

    FT_STATUS Done(FT_STATUS status) {
        log.ClearContext();
        return status;
    }

    // Runs one call and tells the listener when what a person sees has changed.
    template <typename Call>
    FT_STATUS Watched(Call call) {
        const unsigned nBefore = lcd.SightChanges();
        const FT_STATUS status = call();
        if (listener && lcd.SightChanges() != nBefore) {
            listener();
        }
        return status;
    }

    // The controller follows the pins only while the chip drives them in
    // bit-bang mode; in the normal interface the panel is left alone.
    void PinsChanged(uint64_t qwNowNs) {
        qwPinsNs = std::max(qwPinsNs, qwNowNs);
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
        lcd.SetLines(lines, qwPinsNs);
    }

    // A key moves the level of its line, which the controller sees when E falls
    // while the line is an input.
    void SetKey(int nLine, bool bHeld) {
        Watched([&]() -> FT_STATUS {
            log.ClearContext();
            log.CurrentContext().nKey = nLine;
            log.CurrentContext().bPressed = bHeld;
            chip.SetKey(nLine, bHeld);
            PinsChanged(time.NowNs());
            return Done(FT_OK);
        });
    }

    void CheckHalfPair(const char* pszWhere) {
        if (lcd.IsFourBit() && lcd.IsHalfPair()) {
            log.Add(std::string("nibble pair left half done ") + pszWhere);
        }
    }

    // The status of a call that needs an open handle, when it cannot go ahead.
    bool Refused(FT_HANDLE hDevice, FT_STATUS* pStatus) const {
        if (bUnplugged) {
            *pStatus = FT_IO_ERROR;
        } else if (!IsValid(hDevice)) {
            *pStatus = FT_INVALID_HANDLE;
        } else {
            return false;
        }
        return true;
    }
};

CEmulatedPanel::CEmulatedPanel(ITimeBase& time) : m_pImpl(std::make_unique<Impl>(time)) {}

CEmulatedPanel::~CEmulatedPanel() = default;

FT_STATUS CEmulatedPanel::Open(int nDevice, FT_HANDLE* pHandle) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_Open");
        FT_STATUS status = FT_OK;
        if (pHandle == nullptr) {
            status = FT_INVALID_PARAMETER;
        } else if (d.bUnplugged || nDevice != 0) {
            status = FT_DEVICE_NOT_FOUND;
        } else if (d.bOpen) {
            // One handle at a time, as with the vendor's driver for a device in use.
            status = FT_DEVICE_NOT_OPENED;
        }
        if (status != FT_OK) {
            // The vendor does not promise what a failed open leaves in the handle.
            if (pHandle != nullptr) {
                *pHandle = nullptr;
            }
            return d.Done(status);
        }
        // The panel hangs on the chip's supply: it came up with this object and
        // keeps its state across closes and opens while the device stays plugged.
        ++d.nOpens;
        d.bOpen = true;
        d.hHandle = d.MakeHandle();
        *pHandle = d.hHandle;
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::Close(FT_HANDLE hDevice) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_Close");
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        // Closing the handle does not change the chip's mode or its pins.
        d.CheckHalfPair("at close");
        d.bOpen = false;
        d.hHandle = nullptr;
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes,
                                LPDWORD pnWritten) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        const uint64_t qwArrival = d.Arrive("FT_Write");
        const BYTE* pBytes = static_cast<const BYTE*>(pBuffer);
        if (pnWritten != nullptr) {
            *pnWritten = 0;
        }
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        if (pBytes == nullptr && nBytes > 0) {
            return d.Done(FT_INVALID_PARAMETER);
        }
        // The bytes follow those still in the chip's buffer; in an empty one,
        // they wait for the free-running pin clock's next beat.
        uint64_t qwStart = d.ActsAt(qwArrival);
        const uint64_t qwPeriodNs = d.chip.ByteOffsetNs(1);
        if (d.pLink && nBytes > 0 && qwArrival >= d.qwPinsNs) {
            qwStart += d.pLink->PinPhaseNs(qwPeriodNs);
        }
        CViolationLog::Context& context = d.log.CurrentContext();
        for (DWORD i = 0; i < nBytes; ++i) {
            context.nByte = static_cast<int>(i);
            context.nValue = pBytes[i];
            d.chip.WriteByte(pBytes[i]);
            const uint64_t qwLateNs = d.pLink ? d.pLink->PinLateNs(d.chipType, qwPeriodNs) : 0;
            d.PinsChanged(qwStart + d.chip.ByteOffsetNs(i) + qwLateNs);
            d.qwLastByteNs = d.qwPinsNs;
        }
        context.nByte = -1;
        // The next write's bytes follow this one's last by a pin-clock period.
        if (nBytes > 0) {
            d.qwPinsNs = qwStart + d.chip.ByteOffsetNs(nBytes);
        }
        // With E still high the next change of the data pins (a key read turning
        // them into inputs, say) would be taken by the controller.
        if (nBytes > 0 && d.chip.IsBitBang() && (d.chip.Levels() & kPinE) != 0) {
            d.log.Add("E left high at the end of the write");
        }
        if (pnWritten != nullptr) {
            *pnWritten = nBytes;
        }
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_SetBaudRate");
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        if (nBaud < 183 || nBaud > 3000000) {
            // The chip's divider reaches from 3 Mbaud down to about 183 baud.
            return d.Done(FT_INVALID_BAUD_RATE);
        }
        d.chip.SetBaudRate(nBaud);
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::ResetDevice(FT_HANDLE hDevice) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_ResetDevice");
        FT_STATUS status = FT_OK;
        d.Refused(hDevice, &status);
        // A port reset empties the chip's buffers, which hold nothing here once
        // the call takes effect, and leaves the bit mode, the pins and the baud
        // rate as they were.
        return d.Done(status);
    });
}

FT_STATUS CEmulatedPanel::Purge(FT_HANDLE hDevice, ULONG nMask) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_Purge");
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        if ((nMask & ~static_cast<ULONG>(FT_PURGE_RX | FT_PURGE_TX)) != 0) {
            return d.Done(FT_INVALID_PARAMETER);
        }
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        const uint64_t qwArrival = d.Arrive("FT_SetBitMode");
        d.log.CurrentContext().nMask = nMask;
        d.log.CurrentContext().nMode = nMode;
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        if (nMode != FT_BITMODE_RESET && nMode != FT_BITMODE_ASYNC_BITBANG) {
            // Synchronous, MPSSE and the other modes are not wired to anything here.
            d.log.Add("bit mode " + Hex(nMode) + " is not one this panel can work in");
            return d.Done(FT_INVALID_PARAMETER);
        }
        // The mode is the chip's, the bytes go out from its buffer: nothing
        // says that a mode change waits for the bytes written before it.
        if (d.chip.IsBitBang() && qwArrival < d.qwLastByteNs) {
            d.log.Add("it reached the chip " +
                      std::to_string((d.qwLastByteNs - qwArrival + 999) / 1000) +
                      " us before the bytes written before it were out on the pins");
        }
        if (nMode == FT_BITMODE_RESET) {
            d.CheckHalfPair("on leaving bit-bang mode");
        }
        d.chip.SetBitMode(nMask, nMode);
        d.PinsChanged(d.ActsAt(qwArrival));
        return d.Done(FT_OK);
    });
}

FT_STATUS CEmulatedPanel::GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) {
    Impl& d = *m_pImpl;
    return d.Watched([&]() -> FT_STATUS {
        d.Arrive("FT_GetBitMode");
        FT_STATUS status = FT_OK;
        if (d.Refused(hDevice, &status)) {
            return d.Done(status);
        }
        if (pValue == nullptr) {
            return d.Done(FT_INVALID_PARAMETER);
        }
        // The instantaneous levels of all eight pins, inputs and outputs alike.
        *pValue = d.chip.Levels();
        return d.Done(FT_OK);
    });
}

void CEmulatedPanel::SetOscillatorKHz(int nKHz) { m_pImpl->lcd.SetOscillatorKHz(nKHz); }

void CEmulatedPanel::SetLinkLatencyUs(unsigned nUs) {
    m_pImpl->pLink.reset();
    m_pImpl->qwLatencyNs = uint64_t{nUs} * 1000u;
}

void CEmulatedPanel::SetLink(const LinkProfile& profile) {
    m_pImpl->pLink = std::make_unique<CUnevenLink>(profile);
}

void CEmulatedPanel::SetChipType(ChipType type) { m_pImpl->chipType = type; }

void CEmulatedPanel::SetThreeVoltSupply(bool bThreeVolt) { m_pImpl->lcd.SetThreeVolt(bThreeVolt); }

void CEmulatedPanel::PressKey(int nLine) { m_pImpl->SetKey(nLine, true); }

void CEmulatedPanel::ReleaseKey(int nLine) { m_pImpl->SetKey(nLine, false); }

void CEmulatedPanel::ReleaseAllKeys() {
    for (int i = 0; i < 4; ++i) {
        ReleaseKey(i);
    }
}

bool CEmulatedPanel::IsKeyHeld(int nLine) const { return m_pImpl->chip.IsKeyHeld(nLine); }

void CEmulatedPanel::Unplug() {
    Impl& d = *m_pImpl;
    d.Watched([&]() -> FT_STATUS {
        d.bUnplugged = true;
        d.bOpen = false;
        d.hHandle = nullptr;
        d.lcd.PowerDown();
        return FT_OK;
    });
}

void CEmulatedPanel::Replug() {
    Impl& d = *m_pImpl;
    if (!d.bUnplugged) return;
    d.Watched([&]() -> FT_STATUS {
        d.bUnplugged = false;
        const uint64_t qwNow = std::max(d.time.NowNs(), d.qwPinsNs);
        d.chip.PowerUp();
        d.lcd.PowerUp(qwNow);
        d.nSeenMask = 0;
        d.qwPinsNs = qwNow;
        return FT_OK;
    });
}

bool CEmulatedPanel::IsPlugged() const { return !m_pImpl->bUnplugged; }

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
uint64_t CEmulatedPanel::ControllerReadyAtNs() const { return m_pImpl->lcd.ReadyAtNs(); }

bool CEmulatedPanel::IsOpen() const { return m_pImpl->bOpen; }
BYTE CEmulatedPanel::BitMode() const { return m_pImpl->chip.Mode(); }
BYTE CEmulatedPanel::OutputMask() const { return m_pImpl->chip.OutputMask(); }
BYTE CEmulatedPanel::PinLevels() const { return m_pImpl->chip.Levels(); }
ULONG CEmulatedPanel::BaudRate() const { return m_pImpl->chip.BaudRate(); }
const std::vector<BYTE>& CEmulatedPanel::SerialOut() const { return m_pImpl->chip.SerialOut(); }
uint64_t CEmulatedPanel::PinsDoneAtNs() const { return m_pImpl->qwPinsNs; }

const std::vector<std::string>& CEmulatedPanel::Violations() const { return m_pImpl->log.Lines(); }
unsigned long CEmulatedPanel::ViolationCount() const { return m_pImpl->log.Count(); }
void CEmulatedPanel::ClearViolations() { m_pImpl->log.Clear(); }

void CEmulatedPanel::SetChangeListener(std::function<void()> listener) {
    m_pImpl->listener = std::move(listener);
}

}  // namespace sim
