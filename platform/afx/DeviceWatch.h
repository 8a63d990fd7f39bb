// The system's news of USB devices coming and going, for the Linux program on
// a real panel: udev's add and remove events, read in the message loop and
// told to the main window as Windows tells it, WM_DEVICECHANGE with
// DBT_DEVNODES_CHANGED. Without udev (a container, say) nothing is told, and
// the program's own slow retry finds the panel.
#pragma once

#ifndef _WIN32

struct udev;
struct udev_monitor;

namespace tavik {

class CDeviceWatch {
public:
    CDeviceWatch();
    ~CDeviceWatch();
    CDeviceWatch(const CDeviceWatch&) = delete;
    CDeviceWatch& operator=(const CDeviceWatch&) = delete;

private:
    void OnReadable();

    udev* m_pUdev = nullptr;
    udev_monitor* m_pMonitor = nullptr;
    int m_nWatch = 0;
};

}  // namespace tavik

#endif  // !_WIN32
