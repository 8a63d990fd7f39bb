// The list of things a real panel would not have accepted, shared by the chip
// model and the controller model so that it stays in the order they happened.
#pragma once

#include <string>
#include <vector>

#include "win32/Win32.h"

namespace sim {

class CViolationLog {
public:
    // What is going on when a violation is noticed; it leads every line added
    // while it stands: "FT_Write #7, byte 3 (0x21)", "FT_SetBitMode(0xF0, 1) #9",
    // "key 2 pressed". Kept in parts and put into words only when a line is
    // added, since nearly every call and byte passes without one.
    struct Context {
        const char* pszCall = nullptr;  // the D2XX call, or nullptr for none
        unsigned long nNumber = 0;      // the call's number since the panel was made
        int nMask = -1;                 // FT_SetBitMode's arguments, or -1
        int nMode = -1;
        int nByte = -1;  // the byte of a write, or -1
        BYTE nValue = 0;
        int nKey = -1;  // a key that moved, or -1
        bool bPressed = false;
    };

    Context& CurrentContext() { return m_context; }
    void ClearContext() { m_context = Context(); }

    void Add(const std::string& what);
    // The first kMaxLines lines; a panel that runs for months keeps no more.
    const std::vector<std::string>& Lines() const { return m_lines; }
    // Every line added, kept or not.
    unsigned long Count() const { return m_nCount; }
    void Clear() {
        m_lines.clear();
        m_nCount = 0;
    }

    static constexpr size_t kMaxLines = 1000;

private:
    std::string ContextText() const;

    Context m_context;
    std::vector<std::string> m_lines;
    unsigned long m_nCount = 0;
};

// "0x1F": how the emulated panel writes bytes and nibbles in its lines.
std::string Hex(unsigned nValue);

}  // namespace sim
