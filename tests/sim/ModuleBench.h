// An emulated panel of any module and wiring on a clock of the test's, with
// the pin bytes for it worked out here from the wiring (which pin carries
// which line), never taken from the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"
#include "tests/support/FakeClock.h"

namespace sim_test {

using Pins = std::vector<BYTE>;

inline Pins operator+(Pins a, const Pins& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A panel just plugged in, with its power-up wait behind it, opened, all
// eight pins outputs in bit-bang mode at 38400 baud.
class CModuleBench {
public:
    explicit CModuleBench(const sim::PanelModule& module = sim::PanelModule(),
                          const sim::PinWiring& wiring = sim::PinWiring(), bool bTiedLow = false)
        : m_wiring(wiring) {
        panel.SetModule(module);
        panel.SetWiring(wiring);
        panel.SetLowDataLinesTiedLow(bTiedLow);
        clock.Advance(20);
        EXPECT_EQ(FT_OK, panel.Open(0, &h));
        EXPECT_EQ(FT_OK, panel.SetBitMode(h, 0xFF, 1));
        EXPECT_EQ(FT_OK, panel.SetBaudRate(h, 38400));
    }

    // Pins held at these levels in every byte besides the bus (a backlight).
    BYTE nSteady = 0;

    // The pin byte that puts nibble n (DB7-DB4 in bits 3-0) and RS on the bus.
    BYTE Bus(BYTE nNibble, bool bRs) const {
        BYTE b = nSteady;
        for (size_t i = 0; i < 4; ++i) {
            if (nNibble & (1u << i)) b = static_cast<BYTE>(b | m_wiring.data[i]);
        }
        if (bRs) b = static_cast<BYTE>(b | m_wiring.nRs);
        return b;
    }
    BYTE Enable(int nController) const { return nController == 0 ? m_wiring.nE : m_wiring.nE2; }
    // One nibble strobed on controller nController's E: set up, E high, E low.
    Pins Nibble(BYTE nNibble, bool bRs = false, int nController = 0) const {
        const BYTE b = Bus(nNibble, bRs);
        return {b, static_cast<BYTE>(b | Enable(nController)), b};
    }
    // A byte over the 4-bit interface, high nibble first.
    Pins Byte(BYTE nValue, bool bRs = false, int nController = 0) const {
        return Nibble(nValue >> 4, bRs, nController) + Nibble(nValue & 0x0F, bRs, nController);
    }

    // One write of exactly these bytes.
    FT_STATUS Write(const Pins& pins) {
        DWORD nWritten = 0;
        Pins copy = pins;
        return panel.Write(h, copy.data(), static_cast<DWORD>(copy.size()), &nWritten);
    }
    // A write, and the controllers let finish.
    FT_STATUS Send(const Pins& pins) {
        const FT_STATUS status = Write(pins);
        Settle();
        return status;
    }
    void SendByte(BYTE nValue, bool bRs = false, int nController = 0) {
        Send(Byte(nValue, bRs, nController));
    }
    void SendText(const std::string& text, int nController = 0) {
        for (char c : text) SendByte(static_cast<BYTE>(c), true, nController);
    }
    void Settle() {
        clock.WaitUntilNs(std::max(panel.AllControllersReadyAtNs(), panel.PinsDoneAtNs()));
    }

    // The datasheet's initialisation by instruction for a 4-bit interface,
    // each nibble in a write of its own.
    void WakeUp(int nController = 0) {
        for (BYTE n : {3, 3, 3, 2}) Send(Nibble(n, false, nController));
    }
    // Woken up, a function set with the line count, display on, cleared,
    // incrementing without shift; or, with no function set, the lines as the
    // wake-up left them.
    void Ready(int nController, int nFunctionSet) {
        WakeUp(nController);
        if (nFunctionSet >= 0) SendByte(static_cast<BYTE>(nFunctionSet), false, nController);
        SendByte(0x0C, false, nController);
        SendByte(0x01, false, nController);
        SendByte(0x06, false, nController);
    }

    std::string AllViolations() const {
        std::string s;
        for (const std::string& line : panel.Violations()) s += "  " + line + "\n";
        return s;
    }
    bool AnyViolationHas(const std::string& what) const {
        for (const std::string& line : panel.Violations()) {
            if (line.find(what) != std::string::npos) return true;
        }
        return false;
    }

    tavik_test::CFakeClock clock;
    sim::CEmulatedPanel panel{clock};
    FT_HANDLE h = FT_NO_HANDLE;

private:
    sim::PinWiring m_wiring;
};

}  // namespace sim_test
