// A headless system has no other windows: the target owns its menu itself.
#include "afx/TrayMenuOwner.h"

CTrayMenuOwner::CTrayMenuOwner(CWnd* pTarget) : m_pTarget(pTarget), m_hWnd(NULL) {}

CTrayMenuOwner::~CTrayMenuOwner() = default;

BOOL CTrayMenuOwner::SetForegroundWindow() { return m_pTarget->SetForegroundWindow(); }

BOOL CTrayMenuOwner::TrackPopupMenu(CMenu* pPopup, UINT nFlags, int x, int y) {
    return pPopup->TrackPopupMenu(nFlags, x, y, m_pTarget);
}
