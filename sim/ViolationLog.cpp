#include "sim/ViolationLog.h"

#include <cstdio>

namespace sim {

std::string Hex(unsigned nValue) {
    char sz[8];
    std::snprintf(sz, sizeof sz, "0x%02X", nValue & 0xFFu);
    return sz;
}

void CViolationLog::Add(const std::string& what) {
    if (++m_nCount > kMaxLines) return;
    const std::string context = ContextText();
    m_lines.push_back(context.empty() ? what : context + ": " + what);
}

std::string CViolationLog::ContextText() const {
    const Context& c = m_context;
    if (c.nKey >= 0)
        return "key " + std::to_string(c.nKey) + (c.bPressed ? " pressed" : " released");
    if (c.pszCall == nullptr) return std::string();
    std::string s = c.pszCall;
    if (c.nMask >= 0)
        s += "(" + Hex(static_cast<unsigned>(c.nMask)) + ", " + std::to_string(c.nMode) + ")";
    s += " #" + std::to_string(c.nNumber);
    if (c.nByte >= 0) s += ", byte " + std::to_string(c.nByte) + " (" + Hex(c.nValue) + ")";
    return s;
}

}  // namespace sim
