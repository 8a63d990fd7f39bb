// CMachine: the machine whose figures the program reads. The program reads
// its own; on Linux a test hands the readers a folder of kernel files standing
// for one. Windows reads only its own and looks at nothing here.
#pragma once

#include "win32/Win32.h"

namespace tavik {

class CProcRoot;  // Linux: where /proc and /sys are read (proc/ProcFile.h)

struct CMachine {
    const CProcRoot* pProcRoot = nullptr;  // null: the machine's own /proc and /sys
};

// The physical-memory figures of GlobalMemoryStatusEx, from machine; FALSE
// when they cannot be read.
#ifdef _WIN32
inline BOOL ReadMemoryStatus(const CMachine& /*machine*/, LPMEMORYSTATUSEX lpBuffer) {
    return GlobalMemoryStatusEx(lpBuffer);
}
#else
BOOL ReadMemoryStatus(const CMachine& machine, LPMEMORYSTATUSEX lpBuffer);
#endif

}  // namespace tavik
