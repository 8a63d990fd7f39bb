// The Performance Data Helper calls the program makes. On Windows they are the
// real ones from pdh.dll; on Linux this header declares our own, served from
// /proc, with Windows' signatures, status codes and counter paths.
#pragma once

#include "win32/Machine.h"
#include "win32/Win32.h"

#ifdef _WIN32
#include <pdh.h>
#include <pdhmsg.h>
#else
#include <cstdint>

typedef uintptr_t DWORD_PTR;
typedef LONG PDH_STATUS;
typedef HANDLE PDH_HQUERY;
typedef HANDLE PDH_HCOUNTER;

#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0L
#endif

#define PDH_FUNCTION PDH_STATUS WINAPI

// The value formats the program reads: long for a single value; long or
// 64-bit ("large") for the instances of a wildcard counter. Combined with
// anything else, a read fails with PDH_INVALID_ARGUMENT.
#define PDH_FMT_LONG ((DWORD)0x00000100)
#define PDH_FMT_LARGE ((DWORD)0x00000400)

typedef struct _PDH_FMT_COUNTERVALUE {
    DWORD CStatus;
    union {
        LONG longValue;
        double doubleValue;
        LONGLONG largeValue;
        LPCSTR AnsiStringValue;
        LPCWSTR WideStringValue;
    };
} PDH_FMT_COUNTERVALUE, *PPDH_FMT_COUNTERVALUE;

// One instance's value of a wildcard counter.
typedef struct _PDH_FMT_COUNTERVALUE_ITEM_A {
    LPSTR szName;
    PDH_FMT_COUNTERVALUE FmtValue;
} PDH_FMT_COUNTERVALUE_ITEM_A, *PPDH_FMT_COUNTERVALUE_ITEM_A;

// Counter states in CStatus, and the statuses the calls return.
#define PDH_CSTATUS_VALID_DATA ((DWORD)0x00000000)
#define PDH_CSTATUS_NEW_DATA ((DWORD)0x00000001)
#define PDH_MORE_DATA ((DWORD)0x800007D2)
#define PDH_NO_DATA ((DWORD)0x800007D5)
#define PDH_CSTATUS_NO_OBJECT ((DWORD)0xC0000BB8)
#define PDH_CSTATUS_NO_COUNTER ((DWORD)0xC0000BB9)
#define PDH_CSTATUS_INVALID_DATA ((DWORD)0xC0000BBA)
#define PDH_INVALID_HANDLE ((DWORD)0xC0000BBC)
#define PDH_INVALID_ARGUMENT ((DWORD)0xC0000BBD)
#define PDH_CANNOT_CONNECT_MACHINE ((DWORD)0xC0000BC3)
#define PDH_INVALID_DATA ((DWORD)0xC0000BC6)

extern "C" {

// Opens a real-time query (szDataSource NULL: a log file is an invalid
// argument here). Fails with PDH_CANNOT_CONNECT_MACHINE when this machine's
// figures cannot be reached: there is no /proc to read.
PDH_FUNCTION PdhOpenQueryA(LPCSTR szDataSource, DWORD_PTR dwUserData, PDH_HQUERY* phQuery);

// Adds one of the counters the program reads, by its exact path:
//   \Processor(_Total)\% Processor Time   from the "cpu" line of /proc/stat
//   \Memory\Available MBytes              from /proc/meminfo, by ParseMeminfo's rule
//   \PhysicalDisk(_Total)\Disk Bytes/sec  from the whole disks in /proc/diskstats
//   \Network Interface(*)\Bytes Received/sec
//   \Network Interface(*)\Bytes Sent/sec   from /proc/net/dev, an instance an
//                                          interface, loopback ("lo") left out
// The last two are wildcard counters, read with PdhGetFormattedCounterArrayA.
// Any other path fails with PDH_CSTATUS_NO_COUNTER. A counter whose file cannot
// be read fails with PDH_CSTATUS_NO_OBJECT, as on a Windows machine whose disk
// counters are switched off; one whose figure the file lacks with
// PDH_CSTATUS_NO_COUNTER.
PDH_FUNCTION PdhAddCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR dwUserData,
                            PDH_HCOUNTER* phCounter);

// The same, by the counter's English name, which the program asks for first.
// Our counters have no other names, so it takes and refuses exactly what
// PdhAddCounterA does.
PDH_FUNCTION PdhAddEnglishCounterA(PDH_HQUERY hQuery, LPCSTR szFullCounterPath,
                                   DWORD_PTR dwUserData, PDH_HCOUNTER* phCounter);

// Takes one sample of every counter in the query; PDH_NO_DATA when it has none.
// A counter whose file cannot be read this time gets an invalid sample.
PDH_FUNCTION PdhCollectQueryData(PDH_HQUERY hQuery);

// The counter's value from its latest sample, or for the two rate counters from
// its last two, truncated to a whole number. A read that cannot be made fails
// with PDH_INVALID_DATA, sets CStatus and leaves the value as it was. The
// counter type is not reported: lpdwType, when given, is left alone. A
// wildcard counter has no one value: PDH_INVALID_ARGUMENT.
PDH_FUNCTION PdhGetFormattedCounterValue(PDH_HCOUNTER hCounter, DWORD dwFormat, LPDWORD lpdwType,
                                         PPDH_FMT_COUNTERVALUE pValue);

// The instances of a wildcard counter, each with its rate over the last two
// samples, named as their interfaces, in name order; an instance not in both
// samples is left out, and one whose count went backwards (the interface was
// reset, or a 32-bit count wrapped) has CStatus PDH_CSTATUS_INVALID_DATA and
// value 0. ItemBuffer gets the items and then their names: when
// *lpdwBufferSize bytes do not hold them, PDH_MORE_DATA, with the size
// needed in *lpdwBufferSize and the count in *lpdwItemCount. A read that
// cannot be made fails with PDH_INVALID_DATA; a counter of one value, with
// PDH_INVALID_ARGUMENT, as PdhGetFormattedCounterValue does for a wildcard one.
PDH_FUNCTION PdhGetFormattedCounterArrayA(PDH_HCOUNTER hCounter, DWORD dwFormat,
                                          LPDWORD lpdwBufferSize, LPDWORD lpdwItemCount,
                                          PPDH_FMT_COUNTERVALUE_ITEM_A ItemBuffer);

// Frees the query and its counters; their handles are invalid from then on.
PDH_FUNCTION PdhCloseQuery(PDH_HQUERY hQuery);

}  // extern "C"
#endif

namespace tavik {

// Adds the counter with the English path szFullCounterPath to the query.
// PdhAddCounterA takes the names of the system's display language only (a
// Japanese or German Windows refuses the English ones), so this calls
// PdhAddEnglishCounterA where pdh.dll has it (Windows Vista and later), found
// at run time, and PdhAddCounterA where it has not. Returns the status of the
// call it made.
PDH_STATUS AddEnglishCounter(PDH_HQUERY hQuery, LPCSTR szFullCounterPath, DWORD_PTR dwUserData,
                             PDH_HCOUNTER* phCounter);

// Opens a real-time query on machine's counters, as PdhOpenQueryA with no
// data source does on the machine's own.
PDH_STATUS OpenQuery(const CMachine& machine, PDH_HQUERY* phQuery);

}  // namespace tavik
