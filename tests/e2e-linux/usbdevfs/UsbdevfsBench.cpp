#include "UsbdevfsBench.h"

#include <sys/stat.h>
#include <umockdev.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "UsbSysfsText.h"
#include "UsbdevfsChipState.h"

namespace tavik_test {

namespace {

constexpr int kTtyUsbMajor = 188;

}  // namespace

std::set<CUsbdevfsChip*>& LiveChips() {
    static std::set<CUsbdevfsChip*> s_chips;
    return s_chips;
}

std::recursive_mutex& CUsbdevfsBench::Lock() {
    static std::recursive_mutex s_mutex;
    return s_mutex;
}

CUsbdevfsChip::CUsbdevfsChip(CUsbdevfsBench& bench, const ChipDesc& desc)
    : m_bench(bench), m_desc(desc), m_pImpl(std::make_shared<Impl>()) {
    m_pImpl->nDevnum = desc.nDevnum;
}

sim::CEmulatedPanel& CUsbdevfsChip::Panel() { return *m_pImpl->pPanel; }

std::string CUsbdevfsChip::DevNode() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return "/dev/bus/usb/" + Three(BusOf(m_desc.port)) + "/" + Three(m_pImpl->nDevnum);
}

std::string CUsbdevfsChip::SysPath() const { return SysPathOfPort(m_desc.port); }

Driver CUsbdevfsChip::InterfaceDriver(int nInterface) const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return nInterface >= 0 && nInterface < 4 ? m_pImpl->drivers[nInterface] : Driver::None;
}

int CUsbdevfsChip::Opens() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nOpens;
}

int CUsbdevfsChip::DisconnectClaims() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nDisconnectClaims;
}

size_t CUsbdevfsChip::PinBytes() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->nPinBytes;
}

bool CUsbdevfsChip::PanelOpen() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->bPanelOpen;
}

std::vector<std::string> CUsbdevfsChip::Log() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->log;
}

std::vector<long long> CUsbdevfsChip::OpenTimes() const {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    return m_pImpl->openTimes;
}

void CUsbdevfsChip::SetDriverRefusesRelease(bool bRefuses) {
    std::lock_guard<std::recursive_mutex> lock(m_bench.Lock());
    m_pImpl->bRefusesRelease = bRefuses;
}

// What the handler does, with the bench locked. Each returns the ioctl's
// result and sets nErrno.

// ---------------------------------------------------------------- the bench

CUsbdevfsBench::CUsbdevfsBench() {
    m_pTestbed = umockdev_testbed_new();
    // The root hub of bus 1, with its node: libusb looks for usbfs in
    // /dev/bus/usb, which must be the testbed's, not this machine's.
    AddFromString(DeviceText(
        std::string(kHostController) + "/usb1", "1", 1, 0x1d6b, 0x0002, 0x0601, 1, true,
        Descriptors(9, 0x1d6b, 0x0002, 0x0601, false, 1, 0, true),
        {{"manufacturer", "Linux xHCI Host Controller"}, {"product", "xHCI Host Controller"}},
        true));
}

CUsbdevfsBench::~CUsbdevfsBench() {
    {
        std::lock_guard<std::recursive_mutex> lock(Lock());
        for (const auto& pChip : m_chips) {
            LiveChips().erase(pChip.get());
            for (auto& [pClient, client] : pChip->m_pImpl->clients) {
                for (UMockdevIoctlData* pData : client.reapable) g_object_unref(pData);
            }
            pChip->m_pImpl->clients.clear();
        }
    }
    // Without the lock: the worker thread may be waiting for it.
    g_object_unref(m_pTestbed);
    for (const auto& pChip : m_chips) g_object_unref(pChip->m_pImpl->pHandler);
}

std::string CUsbdevfsBench::RootDir() const {
    gchar* psz = umockdev_testbed_get_root_dir(m_pTestbed);
    std::string root = psz;
    g_free(psz);
    return root;
}

void CUsbdevfsBench::AddFromString(const std::string& text) {
    GError* pError = nullptr;
    if (!umockdev_testbed_add_from_string(m_pTestbed, text.c_str(), &pError)) {
        Note(std::string("testbed: ") + (pError ? pError->message : "?"));
        if (pError) g_error_free(pError);
    }
}

void CUsbdevfsBench::Note(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    m_unexpected.push_back(line);
}

std::vector<std::string> CUsbdevfsBench::TakeUnexpected() {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    std::vector<std::string> lines;
    lines.swap(m_unexpected);
    return lines;
}

std::vector<std::string> CUsbdevfsBench::Unexpected() const {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    return m_unexpected;
}

void CUsbdevfsBench::AddHub(const std::string& port, int nDevnum) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    AddFromString(DeviceText(SysPathOfPort(port), port, nDevnum, 0x05e3, 0x0608, 0x6060, 1, true,
                             Descriptors(9, 0x05e3, 0x0608, 0x6060, false, 1, 0, true),
                             {{"product", "USB2.0 Hub"}}, false));
}

CUsbdevfsChip& CUsbdevfsBench::Plug(const ChipDesc& desc) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    m_chips.push_back(std::unique_ptr<CUsbdevfsChip>(new CUsbdevfsChip(*this, desc)));
    CUsbdevfsChip& chip = *m_chips.back();
    LiveChips().insert(&chip);
    auto* pHandler = static_cast<TavikChipHandler*>(g_object_new(ChipHandlerType(), nullptr));
    pHandler->pChip = &chip;
    chip.m_pImpl->pHandler = G_OBJECT(pHandler);
    AddDevice(chip);
    return chip;
}

void CUsbdevfsBench::AddDevice(CUsbdevfsChip& chip) {
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    const ChipDesc& s = chip.m_desc;
    ++d.nGeneration;
    d.bPlugged = true;
    for (Driver& driver : d.drivers) driver = Driver::None;
    for (auto& claimed : d.claimedBy) claimed = nullptr;
    // The handler first, so that the node serves from its first "add" on.
    d.attachedNode = chip.DevNode();
    GError* pError = nullptr;
    if (!umockdev_testbed_attach_ioctl(m_pTestbed, d.attachedNode.c_str(),
                                       UMOCKDEV_IOCTL_BASE(d.pHandler), &pError)) {
        Note("attach: " + std::string(pError ? pError->message : "?"));
        if (pError) g_error_free(pError);
    }
    const bool bHigh = FamilyOf(s) == FtdiFamily::H;
    std::string text = DeviceText(
        chip.SysPath(), s.port, d.nDevnum, 0x0403, s.nProduct, s.nBcdDevice, s.nInterfaces, bHigh,
        Descriptors(0, 0x0403, s.nProduct, s.nBcdDevice, !s.serial.empty(), s.nInterfaces,
                    bHigh ? 512 : 64, false),
        {{"manufacturer", s.manufacturer}, {"product", s.product}, {"serial", s.serial}}, true);
    for (int i = 0; i < s.nInterfaces; ++i)
        text +=
            "\n" + InterfaceText(chip.SysPath(), s.port, i, s.nProduct, s.nBcdDevice, s.product);
    AddFromString(text);
    if (s.bSerialDriver) BindSerialDriver(chip);
}

std::string InterfacePath(const CUsbdevfsChip& chip, int nInterface) {
    return chip.SysPath() + "/" + chip.Desc().port + ":1." + std::to_string(nInterface);
}

void CUsbdevfsBench::SetDriverLink(const CUsbdevfsChip& chip, int nInterface,
                                   const char* pszDriver) {
    const std::string link = RootDir() + InterfacePath(chip, nInterface) + "/driver";
    unlink(link.c_str());
    if (pszDriver == nullptr) return;
    const std::string target = "../../../../../../bus/usb/drivers/" + std::string(pszDriver);
    if (symlink(target.c_str(), link.c_str()) != 0) Note("driver link: " + link);
}

// ftdi_sio takes interface 0 and makes a serial port of it. Its node is a
// plain file: nothing here talks to the port, and umockdev keeps a pty made
// for a node to the end of the testbed, so it could not be made again.
void CUsbdevfsBench::BindSerialDriver(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    chip.m_pImpl->drivers[0] = Driver::Serial;
    SetDriverLink(chip, 0, "ftdi_sio");
    const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_desc.tty;
    const std::string minor = chip.m_desc.tty.substr(6);
    AddFromString("P: " + serial.substr(4) +
                  "\nE: SUBSYSTEM=usb-serial\nE: DRIVER=ftdi_sio\nA: port_number=0\\n\n\n"
                  "P: " +
                  serial.substr(4) + "/tty/" + chip.m_desc.tty + "\nN: " + chip.m_desc.tty + "=00" +
                  "\nE: SUBSYSTEM=tty\nE: DEVNAME=/dev/" + chip.m_desc.tty +
                  "\nE: MAJOR=" + std::to_string(kTtyUsbMajor) + "\nE: MINOR=" + minor +
                  "\nA: dev=" + std::to_string(kTtyUsbMajor) + ":" + minor + "\\n\n");
}

void CUsbdevfsBench::RemoveDevice(const std::string& sysPath) {
    umockdev_testbed_uevent(m_pTestbed, sysPath.c_str(), "remove");
    umockdev_testbed_remove_device(m_pTestbed, sysPath.c_str());
}

void CUsbdevfsBench::UnbindSerialDriver(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_desc.tty;
    RemoveDevice(serial + "/tty/" + chip.m_desc.tty);
    RemoveDevice(serial);
    chip.m_pImpl->drivers[0] = Driver::None;
    SetDriverLink(chip, 0, nullptr);
}

void CUsbdevfsBench::Unplug(CUsbdevfsChip& chip) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    if (!d.bPlugged) return;
    d.bPlugged = false;
    d.log.push_back("unplugged");
    if (d.bPanelOpen) d.bPanelOpen = false;  // the handle dies with the cable
    d.pPanel->Unplug();
    // The children go before the device, each with its "remove".
    if (d.drivers[0] == Driver::Serial) {
        const std::string serial = InterfacePath(chip, 0) + "/" + chip.m_desc.tty;
        RemoveDevice(serial + "/tty/" + chip.m_desc.tty);
        RemoveDevice(serial);
    }
    for (int i = chip.m_desc.nInterfaces - 1; i >= 0; --i) RemoveDevice(InterfacePath(chip, i));
    RemoveDevice(chip.SysPath());
    GError* pError = nullptr;
    umockdev_testbed_detach_ioctl(m_pTestbed, d.attachedNode.c_str(), &pError);
    if (pError) g_error_free(pError);
}

void CUsbdevfsBench::Replug(CUsbdevfsChip& chip, int nDevnum) {
    std::lock_guard<std::recursive_mutex> lock(Lock());
    CUsbdevfsChip::Impl& d = *chip.m_pImpl;
    if (d.bPlugged) return;
    d.nDevnum = nDevnum;
    d.pPanel->Replug();
    d.log.push_back("replugged");
    AddDevice(chip);
}

bool CUsbdevfsBench::HasNode(const std::string& node) const {
    return access((RootDir() + node).c_str(), F_OK) == 0;
}

void CUsbdevfsBench::SetNodeMode(const CUsbdevfsChip& chip, unsigned nMode) {
    const std::string node = RootDir() + chip.DevNode();
    if (chmod(node.c_str(), nMode) != 0) Note("chmod " + node);
}

// ---------------------------------------------------------------- the preload

void RunUnderUmockdev(int argc, char** argv) {
    (void)argc;
    // Not umockdev_in_mock_environment(): it says no until a testbed is
    // there, and keeps that answer.
    const char* pszPreload = std::getenv("LD_PRELOAD");
    if (pszPreload && std::strstr(pszPreload, "libumockdev-preload")) return;
    std::string preload = "libumockdev-preload.so.0";
    if (pszPreload && *pszPreload) preload += std::string(":") + pszPreload;
    setenv("LD_PRELOAD", preload.c_str(), 1);
    // The sanitizers' runtime then no longer comes first; that is as meant.
    for (const char* pszName : {"ASAN_OPTIONS"}) {
        const char* pszOld = std::getenv(pszName);
        std::string value = "verify_asan_link_order=0";
        if (pszOld && *pszOld) value = std::string(pszOld) + ":" + value;
        setenv(pszName, value.c_str(), 1);
    }
    execv("/proc/self/exe", argv);
    std::perror("execv /proc/self/exe");
    std::exit(127);
}

}  // namespace tavik_test