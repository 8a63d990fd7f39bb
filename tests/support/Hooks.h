// Guards that install one of the program's seams for a scope and put back what
// was there before. Every test installs its hooks through these (or through
// tavik::CScopedClock and tavik::CScopedD2xxBackend, which the programs use
// too); a check after every test fails it if it left one installed.
#pragma once

#include <string>

#include "proc/ProcFile.h"

namespace tavik_test {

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
