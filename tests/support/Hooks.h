// Guards that install one of the program's seams for a scope and put back what
// was there before. Every test installs its hooks through these (or through
// tavik::CScopedClock and tavik::CScopedD2xxBackend, which the programs use
// too); a check after every test fails it if it left one installed.
#pragma once

#include <utility>

#include "afx/AfxLoop.h"
#include "afx/AfxMsgBox.h"
#include "proc/ProcFile.h"

namespace tavik_test {

// One seam, set for the guard's life: Get gives what is there, Set puts another.
template <typename Hook, const Hook& (*Get)(), void (*Set)(Hook)>
class CScopedHook {
public:
    explicit CScopedHook(Hook hook) : m_previous(Get()) { Set(std::move(hook)); }
    ~CScopedHook() { Set(std::move(m_previous)); }
    CScopedHook(const CScopedHook&) = delete;
    CScopedHook& operator=(const CScopedHook&) = delete;

private:
    Hook m_previous;
};

// Message boxes go to a function of the test's.
using CScopedMessageBoxHook =
    CScopedHook<tavik::MessageBoxHook, tavik::GetMessageBoxHook, tavik::SetMessageBoxHook>;

// The tray icon's calls go to a function of the test's.
using CScopedNotifyIconHook =
    CScopedHook<tavik::NotifyIconHook, tavik::GetNotifyIconHook, tavik::SetNotifyIconHook>;

// /proc and /sys are read under a folder of the test's.
class CScopedProcRoot {
public:
    explicit CScopedProcRoot(const std::string& root) : m_previous(tavik::GetProcRoot()) {
        tavik::SetProcRoot(root.c_str());
    }
    ~CScopedProcRoot() { tavik::SetProcRoot(m_previous.c_str()); }
    CScopedProcRoot(const CScopedProcRoot&) = delete;
    CScopedProcRoot& operator=(const CScopedProcRoot&) = delete;

private:
    std::string m_previous;
};

}  // namespace tavik_test
