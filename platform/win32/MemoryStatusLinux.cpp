// GlobalMemoryStatusEx over /proc/meminfo: the physical-memory figures only,
// which is all the program asks of it.
#include <cstring>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "win32/Win32.h"

BOOL GlobalMemoryStatusEx(LPMEMORYSTATUSEX lpBuffer) {
    // As on Windows, the caller states the record's size first.
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;

    static tavik::CProcFile s_meminfo("/proc/meminfo", tavik::CProcFile::Records::One);
    tavik::MemoryFigures memory;
    if (!s_meminfo.Read() || !tavik::ParseMeminfo(s_meminfo.Text(), memory) || memory.totalKb == 0)
        return FALSE;

    const DWORD dwLength = lpBuffer->dwLength;
    std::memset(lpBuffer, 0, sizeof *lpBuffer);
    lpBuffer->dwLength = dwLength;
    lpBuffer->dwMemoryLoad =
        static_cast<DWORD>((memory.totalKb - memory.availableKb) * 100 / memory.totalKb);
    lpBuffer->ullTotalPhys = memory.totalKb * 1024;
    lpBuffer->ullAvailPhys = memory.availableKb * 1024;
    return TRUE;
}
