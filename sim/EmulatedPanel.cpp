#include "sim/EmulatedPanel.h"

#include <algorithm>
#include <cstdint>

#include "sim/BitBangChip.h"
#include "sim/Hd44780.h"
#include "sim/ViolationLog.h"

static_assert(sim::CEmulatedPanel::kNominalOscillatorKHz == sim::CHd44780::kNominalOscillatorKHz,
              "the panel's nominal oscillator is its controller's");

namespace sim {

struct CEmulatedPanel::Impl {
    explicit Impl(ITimeBase& t) : time(t) {
        const uint64_t qwNow = t.NowNs();
        lcds.reserve(2);
        lcds.emplace_back(log, qwNow);
        lcds.emplace_back(log, qwNow);
        Build();
    }

    ITimeBase& time;
    CViolationLog log;
    CBitBangChip chip;
    // Both controllers a module may have; the second is wired only on a
    // module that has one.
    std::vector<CHd44780> lcds;

    // What is plugged in, and what is to be at the next power-up.
    PanelModule module;
    PinWiring wiring;
    PanelModule nextModule;
    PinWiring nextWiring;
    unsigned long nCallsSincePowerUp = 0;

    uint64_t qwLatencyNs = uint64_t{kShortestLinkLatencyUs} * 1000u;
    // A seeded link, or none for the fixed latency and an exact pin clock.
    std::unique_ptr<CUnevenLink> pLink;
    ChipType chipType = ChipType::FT232R;
    // Pin changes happen in time order: this is the last one's time, or after
    // a write the pin clock's next beat.
    uint64_t qwPinsNs = 0;
    // When the last byte written so far reached the pins.
    uint64_t qwLastByteNs = 0;
    // Pin bytes written in bit-bang mode or not, since the link was set: each
    // one's place on an uneven pin clock.
    uint64_t qwPinBytes = 0;

    bool bOpen = false;
    FT_HANDLE hHandle = nullptr;
    unsigned nOpens = 0;
    bool bUnplugged = false;

    unsigned long nCallNumber = 0;  // every call since construction, for violation lines
    std::function<void()> listener;
    BYTE nSeenMask = 0;  // the output pins when the controllers last looked at the lines
    // Sight changes that are no controller's: the backlight.
    unsigned nBacklightChanges = 0;
    bool bBacklightSeen = true;

    // Worked out from the module and the wiring at power-up, as every pin
    // change needs them.
    int nControllers = 1;
    BYTE nBusPins = 0;
    bool bDataOnLowPins = true;  // DB4-DB7 on pins 0-3, in order

    int Controllers() const { return nControllers; }

    // Takes the module and wiring to be: at power-up.
    void Build() {
        module = nextModule;
        wiring = nextWiring;
        chip.SetKeyPins(wiring.data);
        nControllers = module.Controllers();
        nBusPins = wiring.BusPins();
        bDataOnLowPins = wiring.data == PinWiring().data;
        lcds[0].SetName(ControllerName(0));
        lcds[1].SetName(ControllerName(1));
        bBacklightSeen = BacklightOn();
    }

    bool BacklightOn() const {
        if (bUnplugged) return false;
        if (wiring.nBacklight == 0) return true;
        const bool bHigh = (chip.Levels() & wiring.nBacklight) != 0;
        return bHigh != wiring.bBacklightActiveLow;
    }

    // What a person sees has changed this many times.
    unsigned SightChanges() const {
        unsigned n = nBacklightChanges;
        for (const CHd44780& lcd : lcds) n += lcd.SightChanges();
        return n;
    }

    // What leads a violation line of controller n's: nothing on a module
    // with one.
    std::string ControllerName(int n) const {
        if (nControllers < 2) return "";
        return n == 0 ? "controller 1 (E)" : "controller 2 (E2)";
    }
    std::string Named(int n, const std::string& what) const {
        return nControllers < 2 ? what : ControllerName(n) + ": " + what;
    }

    // The E line of controller n.
    BYTE EnablePin(int n) const { return n == 0 ? wiring.nE : wiring.nE2; }
    BYTE EnablePins() const {
        return static_cast<BYTE>(EnablePin(0) | (Controllers() == 2 ? EnablePin(1) : 0));
    }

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
        ++nCallsSincePowerUp;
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
        const unsigned nBefore = SightChanges();
        const FT_STATUS status = call();
        const bool bBacklight = BacklightOn();
        if (bBacklight != bBacklightSeen) {
            bBacklightSeen = bBacklight;
            ++nBacklightChanges;
        }
        if (listener && SightChanges() != nBefore) {
            listener();
        }
        return status;
    }

    // The controllers follow the pins only while the chip drives them in
    // bit-bang mode; in the normal interface the panel is left alone.
    void PinsChanged(uint64_t qwNowNs) {
        qwPinsNs = std::max(qwPinsNs, qwNowNs);
        if (!chip.IsBitBang()) {
            return;
        }
        const BYTE nLevels = chip.Levels();
        CHd44780::Lines lines;
        if (bDataOnLowPins) {
            lines.nData = nLevels & 0x0F;
        } else {
            for (size_t i = 0; i < 4; ++i) {
                if (nLevels & wiring.data[i]) {
                    lines.nData = static_cast<BYTE>(lines.nData | (1u << i));
                }
            }
        }
        lines.bRs = (nLevels & wiring.nRs) != 0;
        // Not wired, R/W is tied low on the module.
        lines.bRw = wiring.nRw != 0 && (nLevels & wiring.nRw) != 0;
        // The nibble was set up while E was high, so pins that were inputs then
        // count as much as pins that are inputs now.
        const BYTE nInputs = static_cast<BYTE>(~(chip.OutputMask() & nSeenMask) & nBusPins);
        nSeenMask = chip.OutputMask();
        for (int n = 0; n < Controllers(); ++n) {
            CHd44780& lcd = lcds[static_cast<size_t>(n)];
            // An enable line without a pin is never strobed.
            const BYTE nE = EnablePin(n);
            lines.bE = nE != 0 && (nLevels & nE) != 0;
            if (lcd.CurrentLines().bE && !lines.bE && nInputs != 0) {
                log.Add(Named(n, "nibble latched while pins " + Hex(nInputs) + " are inputs"));
            }
            lcd.SetLines(lines, qwPinsNs);
        }
    }

    // Powers the module up afresh at qwNow, as what is to be plugged in.
    void PowerUp(uint64_t qwNow) {
        Build();
        for (CHd44780& lcd : lcds) lcd.PowerUp(qwNow);
        nCallsSincePowerUp = 0;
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
        for (int n = 0; n < Controllers(); ++n) {
            const CHd44780& lcd = lcds[static_cast<size_t>(n)];
            if (lcd.IsFourBit() && lcd.IsHalfPair()) {
                log.Add(Named(n, std::string("nibble pair left half done ") + pszWhere));
            }
        }
    }

    const CHd44780& Lcd(int n) const {
        return lcds[static_cast<size_t>(n >= 0 && n < Controllers() ? n : 0)];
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
        auto reachesPinsAt = [&](DWORD i) {
            const uint64_t qwLateNs =
                d.pLink ? d.pLink->PinLateNs(d.chipType, qwPeriodNs, d.qwPinBytes + i) : 0;
            return qwStart + d.chip.ByteOffsetNs(i) + qwLateNs;
        };
        for (DWORD i = 0; i < nBytes;) {
            // A run of equal bytes changes the pins once, at its first byte,
            // and holds them until its last; the bytes between change nothing.
            DWORD nRun = 1;
            while (i + nRun < nBytes && pBytes[i + nRun] == pBytes[i]) ++nRun;
            context.nByte = static_cast<int>(i);
            context.nValue = pBytes[i];
            d.chip.WriteByte(pBytes[i]);
            d.PinsChanged(reachesPinsAt(i));
            if (nRun > 1) d.qwPinsNs = std::max(d.qwPinsNs, reachesPinsAt(i + nRun - 1));
            d.qwLastByteNs = d.qwPinsNs;
            i += nRun;
        }
        d.qwPinBytes += nBytes;
        context.nByte = -1;
        // The next write's bytes follow this one's last by a pin-clock period.
        if (nBytes > 0) {
            d.qwPinsNs = qwStart + d.chip.ByteOffsetNs(nBytes);
        }
        // With E still high the next change of the data pins (a key read turning
        // them into inputs, say) would be taken by the controller.
        if (nBytes > 0 && d.chip.IsBitBang() && (d.chip.Levels() & d.EnablePins()) != 0) {
            const bool bE2 = d.Controllers() == 2 && (d.chip.Levels() & d.EnablePin(1)) != 0 &&
                             (d.chip.Levels() & d.EnablePin(0)) == 0;
            d.log.Add(std::string(bE2 ? "E2" : "E") + " left high at the end of the write");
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

void CEmulatedPanel::SetModule(const PanelModule& module) {
    Impl& d = *m_pImpl;
    d.nextModule = module;
    if (d.nCallsSincePowerUp == 0 && !d.bUnplugged) d.Build();
}

void CEmulatedPanel::SetWiring(const PinWiring& wiring) {
    Impl& d = *m_pImpl;
    d.nextWiring = wiring;
    if (d.nCallsSincePowerUp == 0 && !d.bUnplugged) d.Build();
}

void CEmulatedPanel::SetLowDataLinesTiedLow(bool bTiedLow) {
    for (CHd44780& lcd : m_pImpl->lcds) lcd.SetLowLinesTiedLow(bTiedLow);
}

const PanelModule& CEmulatedPanel::Module() const { return m_pImpl->module; }
const PinWiring& CEmulatedPanel::Wiring() const { return m_pImpl->wiring; }

void CEmulatedPanel::SetOscillatorKHz(int nKHz) {
    for (CHd44780& lcd : m_pImpl->lcds) lcd.SetOscillatorKHz(nKHz);
}

void CEmulatedPanel::SetLinkLatencyUs(unsigned nUs) {
    m_pImpl->pLink.reset();
    m_pImpl->qwLatencyNs = uint64_t{nUs} * 1000u;
}

void CEmulatedPanel::SetLink(const LinkProfile& profile) {
    Impl& d = *m_pImpl;
    d.pLink = std::make_unique<CUnevenLink>(profile);
    d.qwPinBytes = 0;
    d.chip.SetPinClockFactor(d.pLink->PinClockFactor(d.chipType));
}

void CEmulatedPanel::SetChipType(ChipType type) {
    Impl& d = *m_pImpl;
    d.chipType = type;
    if (d.pLink && d.pLink->Profile().nPinClockFactor == kDrawnPinClock) {
        d.chip.SetPinClockFactor(d.pLink->PinClockFactor(type));
    }
}

void CEmulatedPanel::SetPinClockFactor(int nFactor) { m_pImpl->chip.SetPinClockFactor(nFactor); }

int CEmulatedPanel::PinClockFactor() const { return m_pImpl->chip.PinClockFactor(); }

void CEmulatedPanel::SetThreeVoltSupply(bool bThreeVolt) {
    for (CHd44780& lcd : m_pImpl->lcds) lcd.SetThreeVolt(bThreeVolt);
}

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
        for (CHd44780& lcd : d.lcds) lcd.PowerDown();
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
        d.PowerUp(qwNow);
        d.nSeenMask = 0;
        d.qwPinsNs = qwNow;
        return FT_OK;
    });
}

bool CEmulatedPanel::IsPlugged() const { return !m_pImpl->bUnplugged; }

int CEmulatedPanel::Columns() const { return m_pImpl->module.nColumns; }
int CEmulatedPanel::Rows() const { return m_pImpl->module.nRows; }

std::string CEmulatedPanel::RowPicture(int nRow) const {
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

std::vector<BYTE> CEmulatedPanel::RowCodes(int nRow) const {
    const Impl& d = *m_pImpl;
    std::vector<BYTE> codes;
    if (nRow < 0 || nRow >= d.module.nRows) return codes;
    const CHd44780& lcd = d.lcds[static_cast<size_t>(d.module.ControllerOf(nRow))];
    codes.reserve(static_cast<size_t>(d.module.nColumns));
    for (int nCol = 0; nCol < d.module.nColumns; ++nCol) {
        codes.push_back(lcd.ShownAt(d.module.AddressOf(nCol, nRow)));
    }
    return codes;
}

std::string CEmulatedPanel::Picture() const {
    std::string s;
    for (int nRow = 0; nRow < Rows(); ++nRow) {
        if (nRow > 0) s += "\n";
        s += RowPicture(nRow);
    }
    return s;
}

std::array<BYTE, 8> CEmulatedPanel::Glyph(int n, int nController) const {
    std::array<BYTE, 8> rows{};
    if (n < 0 || n > 7) {
        return rows;
    }
    const CHd44780& lcd = m_pImpl->Lcd(nController);
    for (int i = 0; i < 8; ++i) {
        rows[static_cast<size_t>(i)] = lcd.Cgram(n * 8 + i) & 0x1F;
    }
    return rows;
}

BYTE CEmulatedPanel::Ddram(int nAddress, int nController) const {
    return m_pImpl->Lcd(nController).Ddram(nAddress);
}

bool CEmulatedPanel::IsBacklightOn() const { return m_pImpl->BacklightOn(); }

int CEmulatedPanel::Controllers() const { return m_pImpl->Controllers(); }
bool CEmulatedPanel::IsInitialised(int n) const { return m_pImpl->Lcd(n).IsInitialised(); }
bool CEmulatedPanel::IsFourBit(int n) const { return m_pImpl->Lcd(n).IsFourBit(); }
bool CEmulatedPanel::IsTwoLine(int n) const { return m_pImpl->Lcd(n).IsTwoLine(); }
bool CEmulatedPanel::IsDisplayOn(int n) const { return m_pImpl->Lcd(n).IsDisplayOn(); }
bool CEmulatedPanel::IsCursorOn(int n) const { return m_pImpl->Lcd(n).IsCursorOn(); }
bool CEmulatedPanel::IsBlinkOn(int n) const { return m_pImpl->Lcd(n).IsBlinkOn(); }
int CEmulatedPanel::AddressCounter(int n) const { return m_pImpl->Lcd(n).AddressCounter(); }
bool CEmulatedPanel::IsAddressInCgram(int n) const { return m_pImpl->Lcd(n).IsAddressInCgram(); }
bool CEmulatedPanel::IsIncrement(int n) const { return m_pImpl->Lcd(n).IsIncrement(); }
bool CEmulatedPanel::IsEntryShift(int n) const { return m_pImpl->Lcd(n).IsEntryShift(); }
uint64_t CEmulatedPanel::ControllerReadyAtNs(int n) const { return m_pImpl->Lcd(n).ReadyAtNs(); }

uint64_t CEmulatedPanel::AllControllersReadyAtNs() const {
    uint64_t qwReady = 0;
    for (int n = 0; n < Controllers(); ++n) qwReady = std::max(qwReady, ControllerReadyAtNs(n));
    return qwReady;
}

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
