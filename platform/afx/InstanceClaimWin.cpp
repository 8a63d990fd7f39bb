// On Windows the claim is a named mutex in the session's own namespace
// ("Local\"), so each signed-in user, and each session of one user, runs a copy.
#include <string>

#include "afx/InstanceClaim.h"

CInstanceClaim::CInstanceClaim(LPCWSTR pszName) : m_hMutex(NULL), m_bFirst(TRUE) {
    const std::wstring name = std::wstring(L"Local\\") + pszName;
    m_hMutex = CreateMutexW(NULL, FALSE, name.c_str());
    const DWORD dwError = GetLastError();
    if (m_hMutex != NULL) {
        m_bFirst = dwError != ERROR_ALREADY_EXISTS;
    } else {
        // Refused: a copy started with other rights (elevated, say) holds
        // it, so a copy runs all the same. Any other failure leaves nothing
        // to go by, and a program that would not start is worse than a
        // second copy.
        m_bFirst = dwError != ERROR_ACCESS_DENIED;
    }
}

CInstanceClaim::~CInstanceClaim() {
    if (m_hMutex != NULL) CloseHandle(m_hMutex);
}
