// The Win32 names the program is written against. On Windows they are the real
// ones; on Linux this header declares the few the program uses.
#pragma once

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <mmsystem.h>  // needs windows.h first
// clang-format on
#else
#include <cstddef>
#include <cstdint>

typedef int BOOL;
typedef int INT;
typedef unsigned int UINT;
typedef unsigned char BYTE;
typedef unsigned char UCHAR;
typedef UCHAR* PUCHAR;
typedef char CHAR;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef DWORD* LPDWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef uint64_t DWORDLONG;
typedef void* PVOID;
typedef void* LPVOID;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef const wchar_t* LPCWSTR;
typedef void* HANDLE;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define WINAPI

// Milliseconds since an arbitrary start, from a monotonic clock; wraps at 32 bits.
DWORD timeGetTime();
// Suspends the caller for at least dwMilliseconds.
void Sleep(DWORD dwMilliseconds);

// The memory status record; tavik::ReadMemoryStatus (Machine.h) fills it.
typedef struct _MEMORYSTATUSEX {
    DWORD dwLength;
    DWORD dwMemoryLoad;
    DWORDLONG ullTotalPhys;
    DWORDLONG ullAvailPhys;
    DWORDLONG ullTotalPageFile;
    DWORDLONG ullAvailPageFile;
    DWORDLONG ullTotalVirtual;
    DWORDLONG ullAvailVirtual;
    DWORDLONG ullAvailExtendedVirtual;
} MEMORYSTATUSEX, *LPMEMORYSTATUSEX;

typedef struct _SYSTEMTIME {
    WORD wYear;
    WORD wMonth;      // 1 to 12
    WORD wDayOfWeek;  // 0 Sunday to 6 Saturday
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

// The local date and time, in the zone the C library's TZ rules give.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);

// Reads an INI file as Windows does, through libinih: lpKeyName's value in
// section lpAppName, or with lpKeyName NULL the section's key names, or with
// lpAppName NULL the section names, each list as strings ended by a NUL and
// one more NUL after the last. Names match without regard to case; a value is
// looked for in the first section of its name and there at the first key of
// its name, while the lists hold every one, in the file's order, a name given
// twice included; a value in matching quotes loses them. A value that is not
// there gives lpDefault (NULL: ""), without its trailing blanks, as does a
// file that cannot be read; so does the list of a section without keys. A
// line that starts with blanks is read as any other. Returns the characters
// copied without the last NUL; one that does not fit is cut to nSize - 1
// (nSize - 2 for a list).
DWORD GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                               LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
#endif
