// The memory status over /proc/meminfo: the physical-memory figures of
// GlobalMemoryStatusEx only, which is all the program asks of it.
#include <cstring>
#include <string>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "win32/Machine.h"
#include "win32/Win32.h"

BOOL tavik::ReadMemoryStatus(const CMachine& machine, LPMEMORYSTATUSEX lpBuffer) {
    // As on Windows, the caller states the record's size first.
    if (!lpBuffer || lpBuffer->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;

    // The pages ask once and keep the total: no file is kept open for it.
    std::string text;
    tavik::MemoryFigures memory;
    if (!ProcRootOf(machine).ReadFile("/proc/meminfo", text) ||
        !tavik::ParseMeminfo(text, memory) || memory.totalKb == 0)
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
