// The claim a program makes to be the only copy of itself running in the
// user's session, held for as long as the object lives.
#pragma once

#include "win32/Win32.h"

class CInstanceClaim {
public:
    // pszName names the program; other users' sessions have their own claims.
    explicit CInstanceClaim(LPCWSTR pszName);
    ~CInstanceClaim();
    CInstanceClaim(const CInstanceClaim&) = delete;
    CInstanceClaim& operator=(const CInstanceClaim&) = delete;

    // FALSE when another copy in this session holds the claim already.
    BOOL IsFirst() const { return m_bFirst; }

private:
    HANDLE m_hMutex;
    BOOL m_bFirst;
};
