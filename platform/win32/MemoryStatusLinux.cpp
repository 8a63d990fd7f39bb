// GlobalMemoryStatusEx over /proc/meminfo: the physical-memory figures only,
// which is all the program asks of it.
#include <cstring>
#include <string>

#include "win32/ProcRoot.h"
#include "win32/Win32.h"

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
    // As on Windows, the caller states the record's size first.
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;

    std::string text;
    uint64_t totalKb = 0;
    uint64_t availKb = 0;
    if (!tavik::ReadProcFile("/proc/meminfo", text) ||
        !tavik::FindMeminfoKb(text, "MemTotal", totalKb) || totalKb == 0)
        return FALSE;
    // Kernels before 3.14 have no MemAvailable; free memory is the nearest figure.
    if (!tavik::FindMeminfoKb(text, "MemAvailable", availKb) &&
        !tavik::FindMeminfoKb(text, "MemFree", availKb))
        return FALSE;
    if (availKb > totalKb) availKb = totalKb;

    const DWORD dwLength = lpBuffer->dwLength;
    std::memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = dwLength;
    lpBuffer->dwMemoryLoad = static_cast<DWORD>((totalKb - availKb) * 100 / totalKb);
    lpBuffer->ullTotalPhys = totalKb * 1024;
    lpBuffer->ullAvailPhys = availKb * 1024;
    return TRUE;
}
