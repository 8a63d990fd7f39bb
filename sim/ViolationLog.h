// The list of things a real panel would not have accepted, shared by the chip
// model and the controller model so that it stays in the order they happened.
#pragma once

#include <string>
#include <vector>

namespace sim {

class CViolationLog {
public:
    // What is going on when a violation is noticed ("FT_Write #7, byte 3 (0x21)");
    // it leads every line added until it is changed.
    void SetContext(std::string context) { m_context = std::move(context); }
    void Add(const std::string& what) {
        m_lines.push_back(m_context.empty() ? what : m_context + ": " + what);
    }
    const std::vector<std::string>& Lines() const { return m_lines; }
    void Clear() { m_lines.clear(); }

private:
    std::string m_context;
    std::vector<std::string> m_lines;
};

}  // namespace sim
