// What the emulated chips keep, shared by the bench that makes them and the
// ioctl handler that serves their nodes. Not for the tests themselves.
#pragma once

#include <umockdev.h>

#include <deque>
#include <map>
#include <set>

#include "UsbdevfsBench.h"

namespace tavik_test {

struct CUsbdevfsChip::Client {
    unsigned nGeneration = 0;
    std::deque<UMockdevIoctlData*> reapable;  // completed URBs, owned
    bool bClaimed[4] = {};
};

struct CUsbdevfsChip::Impl {
    sim::CProgramTime time;
    // At the slowest oscillator a panel may have, as tavik-sim's.
    std::unique_ptr<sim::CEmulatedPanel> pPanel = [this] {
        auto p = std::make_unique<sim::CEmulatedPanel>(time);
        p->SetOscillatorKHz(sim::CEmulatedPanel::kSlowestOscillatorKHz);
        return p;
    }();
    FT_HANDLE hPanel = nullptr;
    bool bPanelOpen = false;
    bool bPlugged = false;
    unsigned nGeneration = 0;
    int nDevnum = 0;
    std::string attachedNode;  // the node the handler serves
    GObject* pHandler = nullptr;
    Driver drivers[4] = {};
    UMockdevIoctlClient* claimedBy[4] = {};
    bool bRefusesRelease = false;
    uint8_t nLatency = 16;
    int nOpens = 0;
    int nDisconnectClaims = 0;
    size_t nPinBytes = 0;
    std::vector<std::string> log;
    std::vector<long long> openTimes;
    std::map<UMockdevIoctlClient*, Client> clients;
};

// The chips of the benches that still stand; what umockdev's worker thread
// calls in for any other is turned away.
std::set<CUsbdevfsChip*>& LiveChips();

inline FtdiFamily FamilyOf(const ChipDesc& desc) {
    if (desc.nBcdDevice >= 0x0700 && desc.nBcdDevice <= 0x0900) return FtdiFamily::H;
    return desc.nInterfaces > 1 ? FtdiFamily::DualPort : FtdiFamily::R;
}

// The GObject type of the chips' ioctl handler (a UMockdevIoctlBase).
GType ChipHandlerType();

}  // namespace tavik_test

extern "C" {
struct TavikChipHandler {
    UMockdevIoctlBase parent;
    tavik_test::CUsbdevfsChip* pChip;
};
struct TavikChipHandlerClass {
    UMockdevIoctlBaseClass parent;
};
}
