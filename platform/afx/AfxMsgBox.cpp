#include "afx/AfxMsgBox.h"

#include <cstdio>
#include <utility>

namespace {
tavik::MessageBoxHook& Hook() {
    static tavik::MessageBoxHook hook;
    return hook;
}
}  // namespace

namespace tavik {
void SetMessageBoxHook(MessageBoxHook hook) { Hook() = std::move(hook); }
const MessageBoxHook& GetMessageBoxHook() { return Hook(); }
}  // namespace tavik

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT /*nIDHelp*/) {
    if (Hook()) return Hook()(lpszText, nType);
#ifdef _WIN32
    // The caption is the program's name, as MFC gives it; the owner is the
    // active window of this thread, if any.
    return MessageBoxA(GetActiveWindow(), lpszText, "Tavik", nType);
#else
    std::fprintf(stderr, "tavik: %s\n", lpszText);
    return IDOK;
#endif
}
