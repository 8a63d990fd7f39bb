// What the server's tests share: a host of the panel's size that records what
// happens to the screens, a session's replies as lines, and a picture of
// rendered rows as a person reads them.
#pragma once

#include <string>
#include <vector>

#include "server/ClientSession.h"

namespace tavik_test {

class CRecordingHost : public tavik::IScreenHost {
public:
    int Columns() const override { return m_nColumns; }
    int Rows() const override { return m_nRows; }
    std::string InfoText() const override { return "Test panel"; }
    void ScreenAdded(tavik::CClientSession&, tavik::CScreen& screen) override {
        m_events.push_back("added " + screen.id);
    }
    void ScreenChanged(tavik::CClientSession&, tavik::CScreen& screen, bool bPlace) override {
        m_events.push_back((bPlace ? "placed " : "changed ") + screen.id);
    }
    void ScreenRemoving(tavik::CClientSession&, tavik::CScreen& screen) override {
        m_events.push_back("removing " + screen.id);
    }

    int m_nColumns = 16;
    int m_nRows = 2;
    std::vector<std::string> m_events;
};

// The replies to one line, each without its newline; the output taken.
inline std::vector<std::string> Replies(tavik::CClientSession& session, const std::string& line) {
    session.HandleLine(line);
    std::vector<std::string> replies;
    std::string& output = session.Output();
    size_t start = 0;
    for (size_t end; (end = output.find('\n', start)) != std::string::npos; start = end + 1)
        replies.push_back(output.substr(start, end - start));
    output.clear();
    return replies;
}

// A row as the emulated panel's pictures show it: glyph n as {n}, the ROM's
// full block as #, other codes above 0x7E as '.'.
inline std::string CellPicture(const std::string& row) {
    std::string picture;
    for (char c : row) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 8)
            picture += "{" + std::to_string(u) + "}";
        else if (u == 0xFF)
            picture += '#';
        else if (u < 0x20 || u > 0x7E)
            picture += '.';
        else
            picture += c;
    }
    return picture;
}

}  // namespace tavik_test
