// A D2XX backend that records every call with its arguments and bytes, and can
// be told that a call fails from some moment on. For tests that need the exact
// calls; what the panel shows is the emulated panel's business.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "d2xx/D2xxBackend.h"

namespace paneltest {

enum class Fn { Open, Close, Write, SetBaudRate, ResetDevice, Purge, SetBitMode, GetBitMode };

struct RecordedCall {
    Fn fn;
    FT_HANDLE hDevice;        // the handle the call was given (Open: none)
    std::vector<BYTE> bytes;  // Write: the bytes given
    ULONG arg1;               // Open: device; SetBaudRate: baud; Purge: mask; SetBitMode: mask
    ULONG arg2;               // SetBitMode: mode

    // "Write(00 20 00)", "SetBitMode(ff,01)", "Purge(3)": readable in a failure message.
    std::string Describe() const {
        char sz[32];
        switch (fn) {
            case Fn::Open:
                std::snprintf(sz, sizeof sz, "Open(%lu)", static_cast<unsigned long>(arg1));
                return sz;
            case Fn::Close:
                return "Close";
            case Fn::Write: {
                std::string s = "Write(";
                for (size_t i = 0; i < bytes.size(); ++i) {
                    std::snprintf(sz, sizeof sz, i ? " %02x" : "%02x", bytes[i]);
                    s += sz;
                }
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

class CRecordingD2xx : public tavik::ID2xxBackend {
public:
    // The handle a successful open hands out.
    static FT_HANDLE OpenedHandle() { return reinterpret_cast<FT_HANDLE>(0x5A5A0); }
    // What a failed open leaves in the caller's handle: the vendor promises nothing.
    static FT_HANDLE LeftoverHandle() { return reinterpret_cast<FT_HANDLE>(0xBAD0); }

    // From the nAfter-th next call of fn on (0: the very next), fn returns status
    // and does nothing.
    void FailFrom(Fn fn, FT_STATUS status, int nAfter = 0) {
        Rule& r = m_rules[static_cast<int>(fn)];
        r.bArmed = true;
        r.nCountdown = nAfter;
        r.status = status;
    }
    void Heal() {
        for (Rule& r : m_rules) r = Rule();
    }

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

    UCHAR m_nPins = 0xFF;  // what GetBitMode reads

    FT_STATUS Open(int nDevice, FT_HANDLE* pHandle) override {
        FT_STATUS st = Record(Fn::Open, nullptr, static_cast<ULONG>(nDevice));
        *pHandle = st == FT_OK ? OpenedHandle() : LeftoverHandle();
        return st;
    }
    FT_STATUS Close(FT_HANDLE hDevice) override { return Record(Fn::Close, hDevice); }
    FT_STATUS Write(FT_HANDLE hDevice, LPVOID pBuffer, DWORD nBytes, LPDWORD pnWritten) override {
        FT_STATUS st = Record(Fn::Write, hDevice);
        const BYTE* p = static_cast<const BYTE*>(pBuffer);
        m_calls.back().bytes.assign(p, p + nBytes);
        *pnWritten = st == FT_OK ? nBytes : 0;
        return st;
    }
    FT_STATUS SetBaudRate(FT_HANDLE hDevice, ULONG nBaud) override {
        return Record(Fn::SetBaudRate, hDevice, nBaud);
    }
    FT_STATUS ResetDevice(FT_HANDLE hDevice) override { return Record(Fn::ResetDevice, hDevice); }
    FT_STATUS Purge(FT_HANDLE hDevice, ULONG nMask) override {
        return Record(Fn::Purge, hDevice, nMask);
    }
    FT_STATUS SetBitMode(FT_HANDLE hDevice, UCHAR nMask, UCHAR nMode) override {
        return Record(Fn::SetBitMode, hDevice, nMask, nMode);
    }
    FT_STATUS GetBitMode(FT_HANDLE hDevice, PUCHAR pValue) override {
        FT_STATUS st = Record(Fn::GetBitMode, hDevice);
        if (st == FT_OK) *pValue = m_nPins;
        return st;
    }

private:
    struct Rule {
        bool bArmed = false;
        int nCountdown = 0;
        FT_STATUS status = FT_OK;
    };

    FT_STATUS Record(Fn fn, FT_HANDLE hDevice, ULONG arg1 = 0, ULONG arg2 = 0) {
        m_calls.push_back(RecordedCall{fn, hDevice, {}, arg1, arg2});
        Rule& r = m_rules[static_cast<int>(fn)];
        if (!r.bArmed) return FT_OK;
        if (r.nCountdown > 0) {
            --r.nCountdown;
            return FT_OK;
        }
        return r.status;
    }

    std::vector<RecordedCall> m_calls;
    Rule m_rules[8];
};

}  // namespace paneltest
