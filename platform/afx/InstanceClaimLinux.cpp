// On Linux every claim is granted: the chip itself keeps a second tavik off a
// panel that is in use, and tavik-sim's panel lives inside its own process.
#include "afx/InstanceClaim.h"

CInstanceClaim::CInstanceClaim(LPCWSTR /*pszName*/) : m_hMutex(NULL), m_bFirst(TRUE) {}

CInstanceClaim::~CInstanceClaim() = default;
