/*
 * Turns a size text such as "20x4" into a table giving each row's controller and first
 * display-memory address, then works out cell addresses from it. ModuleForSize parses the text,
 * checks the limits and picks one of the wirings; AddressOf and Controllers only read the result.
 * Both parsers return false on bad text and leave the caller's output as it was.
 */
#include "sim/PanelModule.h"

#include <cctype>

namespace sim {

namespace {

// The cells of one line in two-line mode.
constexpr int kTwoLineLength = 40;
constexpr BYTE kLineTwo = 0x40;

// Takes one to three digits off the front of text. A fourth digit fails, which keeps nValue at 999
// or less, so it cannot overflow. On failure text is unchanged, but nValue has been overwritten.
bool ReadNumber(std::string_view& text, int& nValue) {
    size_t n = 0;
    nValue = 0;
    while (n < text.size() && n < 3 && std::isdigit(static_cast<unsigned char>(text[n]))) {
        nValue = nValue * 10 + (text[n] - '0');
        ++n;
    }
    if (n == 0 || (n < text.size() && std::isdigit(static_cast<unsigned char>(text[n])))) {
        return false;
    }
    text.remove_prefix(n);
    return true;
}

std::string_view Trimmed(std::string_view text) {
    // The cast matters: isspace is undefined for negative char values other than EOF.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

int PanelModule::Controllers() const {
    for (int r = 0; r < nRows; ++r) {
        if (ControllerOf(r) != 0) return 2;
    }
    return 1;
}

// Neither argument is range-checked, and nRow indexes rows directly. With a split at 8, column 10
// gives 0x40 + 2 = 0x42.
BYTE PanelModule::AddressOf(int nCol, int nRow) const {
    if (nSplitColumn > 0 && nCol >= nSplitColumn) {
        return static_cast<BYTE>(kLineTwo + (nCol - nSplitColumn));
    }
    return static_cast<BYTE>(rows[static_cast<size_t>(nRow)].nStart + nCol);
}

std::string PanelModule::SizeText() const {
    return std::to_string(nColumns) + "x" + std::to_string(nRows);
}

bool ModuleForSize(std::string_view text, OneRowAddressing addressing, PanelModule& module) {
    text = Trimmed(text);
    int nColumns = 0, nRows = 0;
    if (!ReadNumber(text, nColumns) || text.empty() || (text[0] != 'x' && text[0] != 'X')) {
        return false;
    }
    text.remove_prefix(1);
    if (!ReadNumber(text, nRows) || !text.empty()) return false;
    if (nColumns < 1 || nColumns > PanelModule::kMaxColumns || nRows < 1 ||
        nRows > PanelModule::kMaxRows) {
        return false;
    }
    // Built in a local, since the width checks below can still refuse the size.
    PanelModule m;
    m.nColumns = nColumns;
    m.nRows = nRows;
    m.rows = {{{0, 0x00}, {0, kLineTwo}, {0, 0x00}, {0, 0x00}}};
    if (nRows == 1) {
        // One line of up to 80 cells, or the common 16x1's two half rows.
        if (nColumns == 16 && addressing == OneRowAddressing::Split) m.nSplitColumn = 8;
    } else if (nRows >= 3 && nColumns == PanelModule::kMaxColumns) {
        // Two 40x2 controllers, the second on its own enable line.
        if (nRows != 4) return false;
        m.rows[2] = {1, 0x00};
        m.rows[3] = {1, kLineTwo};
    } else if (nRows >= 3) {
        // Each line folded in two: rows 2 and 3 are the rest of lines 1 and 2.
        if (2 * nColumns > kTwoLineLength) return false;
        m.rows[2] = {0, static_cast<BYTE>(nColumns)};
        m.rows[3] = {0, static_cast<BYTE>(kLineTwo + nColumns)};
    }
    module = m;
    return true;
}

bool ParseOneRowAddressing(std::string_view text, OneRowAddressing& addressing) {
    text = Trimmed(text);
    if (SameWord(text, "split")) {
        addressing = OneRowAddressing::Split;
        return true;
    }
    if (SameWord(text, "plain")) {
        addressing = OneRowAddressing::Plain;
        return true;
    }
    return false;
}

}  // namespace sim
