// CString: the 8-bit string the program formats its texts in. Bytes are kept as
// they are; the system's ANSI code page decides what they look like.
#pragma once

#include <cstdarg>
#include <string>

#include "win32/Win32.h"

class CString {
public:
    CString() = default;
    CString(LPCSTR psz) : m_str(psz ? psz : "") {}  // NOLINT: implicit, as in MFC
    CString(LPCSTR p, int nLength) : m_str(p, static_cast<size_t>(nLength)) {}

    operator LPCSTR() const { return m_str.c_str(); }
    BOOL IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }

    // The string resource nID; FALSE (and empty) when there is none, or when
    // the ANSI code page cannot spell it. Linux has no resources.
    BOOL LoadString(UINT nID);

    // printf-style formatting into this string.
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    Format(LPCSTR pszFormat, ...);
    void FormatV(LPCSTR pszFormat, va_list args);

private:
    std::string m_str;
};

// The wide-character string, for the few texts the system shows itself (menu
// items), which must read right whatever the ANSI code page is.
class CStringW {
public:
    CStringW() = default;
    CStringW(LPCWSTR psz) : m_str(psz ? psz : L"") {}  // NOLINT: implicit, as in MFC

    operator LPCWSTR() const { return m_str.c_str(); }
    BOOL IsEmpty() const { return m_str.empty(); }

    // The string resource nID, as it is; FALSE (and empty) when there is none.
    BOOL LoadString(UINT nID);

private:
    std::wstring m_str;
};
