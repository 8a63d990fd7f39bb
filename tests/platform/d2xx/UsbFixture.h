// What /sys and /proc show of FTDI chips and their serial ports, built in a
// CProcFixture's folder: a chip's interface under a driver, a process with a
// port open, a lock on a port.
#pragma once

#include <filesystem>
#include <string>

#include "tests/support/ProcFixture.h"

namespace tavik_test {

class CUsbFixture : public CProcFixture {
public:
    // The chip at port ("1-1.4") with its first interface bound to driver and,
    // unless tty is empty, a serial port tty ("ttyUSB0") made of it.
    void BindDriver(const std::string& port, const std::string& driver,
                    const std::string& tty = "") const {
        const std::filesystem::path iface = m_root / "sys/bus/usb/devices" / port / (port + ":1.0");
        std::filesystem::create_directories(iface);
        std::filesystem::create_symlink("../../../../bus/usb/drivers/" + driver, iface / "driver");
        if (!tty.empty()) std::filesystem::create_directories(iface / tty);
    }
    // Process pid, named comm, with node ("/dev/ttyUSB0") open as descriptor fd.
    void OpenIn(int pid, const std::string& comm, int fd, const std::string& node) const {
        const std::filesystem::path proc = m_root / "proc" / std::to_string(pid);
        std::filesystem::create_directories(proc / "fd");
        std::filesystem::create_symlink(node, proc / "fd" / std::to_string(fd));
        Write("proc/" + std::to_string(pid) + "/comm", comm + "\n");
    }
};

}  // namespace tavik_test
