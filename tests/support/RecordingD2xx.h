// Test doubles for the D2XX calls: a recorder that stands between the program
// and any backend, and a stub backend with no chip behind it.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"

namespace tavik_test {

enum class Fn { Open, Close, Write, SetBaudRate, ResetDevice, Purge, SetBitMode, GetBitMode };

struct RecordedCall {
    Fn fn;
    FT_HANDLE hDevice;        // the handle the call was given (Open: none)
    std::vector<BYTE> bytes;  // Write: the bytes given
    ULONG arg1;               // Open: device; SetBaudRate: baud; Purge: mask; SetBitMode: mask
    ULONG arg2;               // SetBitMode: mode
    FT_STATUS status;         // what the call returned

    // "Write(00 20 00)", "SetBitMode(ff,01)", "Purge(3)": readable in a failure
    // message. A write that ends in more than three copies of one byte shows
    // the first of them and how many follow: "Write(02 22 02 +34)".
    std::string Describe() const {
        char sz[32];
        switch (fn) {
            case Fn::Open:
                std::snprintf(sz, sizeof sz, "Open(%lu)", static_cast<unsigned long>(arg1));
                return sz;
            case Fn::Close:
                return "Close";
            case Fn::Write: {
                size_t nRun = 0;
                while (nRun < bytes.size() && bytes[bytes.size() - 1 - nRun] == bytes.back())
                    ++nRun;
                const size_t nShown = nRun > 3 ? bytes.size() - nRun + 1 : bytes.size();
                std::string s = "Write(";
                for (size_t i = 0; i < nShown; ++i) {
                    std::snprintf(sz, sizeof sz, i ? " %02x" : "%02x", bytes[i]);
                    s += sz;
                }
                if (nShown < bytes.size()) s += " +" + std::to_string(bytes.size() - nShown);
                return s + ")";
            }
            case Fn::SetBaudRate:
                std::snprintf(sz, sizeof sz, "SetBaudRate(%lu)", static_cast<unsigned long>(arg1));
                return sz;
            case Fn::ResetDevice:
                return "ResetDevice";
            case Fn::Purge:
                std::snprintf(sz, sizeof sz, "Purge(%lu)", static_cast<unsigned long>(arg1));
                return sz;
            case Fn::SetBitMode:
                std::snprintf(sz, sizeof sz, "SetBitMode(%02lx,%02lx)",
                              static_cast<unsigned long>(arg1), static_cast<unsigned long>(arg2));
                return sz;
            case Fn::GetBitMode:
                return "GetBitMode";
        }
        return "?";
    }
};

// Passes every call on to the backend behind it and records it, with its
// arguments, bytes and status. Told that a call fails, it returns that status
// from then on without passing the call on, as a link that refused it would.
class CRecordingD2xx : public tavik::ID2xxBackend {
public:
    explicit CRecordingD2xx(tavik::ID2xxBackend& inner) : m_inner(inner) {}

    // What a refused open leaves in the caller's handle: the vendor promises nothing.
    static FT_HANDLE LeftoverHandle() { return reinterpret_cast<FT_HANDLE>(0xBAD0); }

    // From the nAfter-th next call of fn on (0: the very next), fn returns status.
    void FailFrom(Fn fn, FT_STATUS status, int nAfter = 0) {
        Rule& r = m_rules[static_cast<int>(fn)];
        r.bArmed = true;
        r.nCountdown = nAfter;
        r.nTimes = -1;
        r.status = status;
    }
    // Only the nAfter-th next call of fn fails; the ones after it go through again.
    void FailOnce(Fn fn, FT_STATUS status, int nAfter = 0) {
        FailFrom(fn, status, nAfter);
        m_rules[static_cast<int>(fn)].nTimes = 1;
    }
    // Only call number nIndex (counted over every call since the recorder was
    // made, 0 the first) fails, with status.
    void FailCallOnce(size_t nIndex, FT_STATUS status) {
        m_nFailIndex = nIndex;
        m_failStatus = status;
    }
    void Heal() {
        for (Rule& r : m_rules) r = Rule();
        m_nFailIndex = kNoIndex;
    }

    // Hears of each call, with its number, before it goes on or is refused:
    // a test may pull the cable at the call of its choice.
    std::function<void(const RecordedCall& call, size_t nIndex)> m_onCall;

    std::vector<std::string> Described() const {
        std::vector<std::string> v;
        for (const RecordedCall& c : m_calls) v.push_back(c.Describe());
        return v;
    }
    int Count(Fn fn) const {
        int n = 0;
        for (const RecordedCall& c : m_calls) n += c.fn == fn;
        return n;
    }
    const std::vector<RecordedCall>& Calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }

    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override {
        RecordedCall& call = Begin(Fn::Open, nullptr, static_cast<ULONG>(nDevice));
        if (Refuses(call)) {
            if (pHandle) *pHandle = LeftoverHandle();
            return call.status;
        }
        return End(call, m_inner.Open(nDevice, pHandle));
    }
    FT_STATUS Close(FT_HANDLE hDevice) override {
        RecordedCall& call = Begin(Fn::Close, hDevice);
        return Refuses(call) ? call.status : End(call, m_inner.Close(hDevice));
    }
    FT_STATUS Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) override {
        RecordedCall& call = Begin(Fn::Write, hDevice);
        const BYTE* p = static_cast<const BYTE*>(pBuffer);
        if (p != nullptr) call.bytes.assign(p, p + nBytes);
        if (Refuses(call)) {
            if (pnWritten) *pnWritten = 0;
            return call.status;
        }
        return End(call, m_inner.Write(hDevice, pBuffer, nBytes, pnWritten));
    }
    FT_STATUS SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) override {
        RecordedCall& call = Begin(Fn::SetBaudRate, hDevice, nBaud);
        return Refuses(call) ? call.status : End(call, m_inner.SetBaudRate(hDevice, nBaud));
    }
    FT_STATUS ResetDevice(FT_HANDLE hDevice) override {
        RecordedCall& call = Begin(Fn::ResetDevice, hDevice);
        return Refuses(call) ? call.status : End(call, m_inner.ResetDevice(hDevice));
    }
    FT_STATUS Purge(FT_HANDLE hDevice, ULONG nMask) override {
        RecordedCall& call = Begin(Fn::Purge, hDevice, nMask);
        return Refuses(call) ? call.status : End(call, m_inner.Purge(hDevice, nMask));
    }
    FT_STATUS SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) override {
        RecordedCall& call = Begin(Fn::SetBitMode, hDevice, nMask, nMode);
        return Refuses(call) ? call.status : End(call, m_inner.SetBitMode(hDevice, nMask, nMode));
    }
    FT_STATUS GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) override {
        RecordedCall& call = Begin(Fn::GetBitMode, hDevice);
        return Refuses(call) ? call.status : End(call, m_inner.GetBitMode(hDevice, pValue));
    }

private:
    struct Rule {
        bool bArmed = false;
        int nCountdown = 0;
        int nTimes = -1;  // failures left; -1: for good
        FT_STATUS status = FT_OK;
    };

    RecordedCall& Begin(Fn fn, FT_HANDLE hDevice, ULONG arg1 = 0, ULONG arg2 = 0) {
        m_calls.push_back(RecordedCall{fn, hDevice, {}, arg1, arg2, FT_OK});
        m_nIndex = m_nSeen++;
        if (m_onCall) m_onCall(m_calls.back(), m_nIndex);
        return m_calls.back();
    }
    // Whether a rule refuses this call; it then holds the rule's status.
    bool Refuses(RecordedCall& call) {
        if (m_nIndex == m_nFailIndex) {
            call.status = m_failStatus;
            return true;
        }
        Rule& r = m_rules[static_cast<int>(call.fn)];
        if (!r.bArmed) return false;
        if (r.nCountdown > 0) {
            --r.nCountdown;
            return false;
        }
        if (r.nTimes == 0) return false;
        if (r.nTimes > 0) --r.nTimes;
        call.status = r.status;
        return true;
    }
    FT_STATUS End(RecordedCall& call, FT_STATUS status) {
        call.status = status;
        return status;
    }

    static constexpr size_t kNoIndex = static_cast<size_t>(-1);

    tavik::ID2xxBackend& m_inner;
    std::vector<RecordedCall> m_calls;
    Rule m_rules[8];
    size_t m_nSeen = 0;   // calls made so far
    size_t m_nIndex = 0;  // the number of the call under way
    size_t m_nFailIndex = kNoIndex;
    FT_STATUS m_failStatus = FT_OK;
};

// A backend with no chip behind it: every call succeeds, an open hands out the
// same handle, and a pin read gives m_nPins. For tests that need the exact
// calls and bytes, not a panel.
class CStubD2xx : public tavik::ID2xxBackend {
public:
    static FT_HANDLE OpenedHandle() { return reinterpret_cast<FT_HANDLE>(0x5A5A0); }

    UCHAR m_nPins = 0xFF;

    FT_STATUS Open(int, FT_HANDLE* pHandle) override {
        *pHandle = OpenedHandle();
        return FT_OK;
    }
    FT_STATUS Close(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Write(FT_HANDLE, LPVOID, DWORD nBytes, LPDWORD pnWritten) override {
        *pnWritten = nBytes;
        return FT_OK;
    }
    FT_STATUS SetBaudRate(FT_HANDLE, ULONG) override { return FT_OK; }
    FT_STATUS ResetDevice(FT_HANDLE) override { return FT_OK; }
    FT_STATUS Purge(FT_HANDLE, ULONG) override { return FT_OK; }
    FT_STATUS SetBitMode(FT_HANDLE, UCHAR, UCHAR) override { return FT_OK; }
    FT_STATUS GetBitMode(FT_HANDLE, PUCHAR pValue) override {
        *pValue = m_nPins;
        return FT_OK;
    }
};

}  // namespace tavik_test
