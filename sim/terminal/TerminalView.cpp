#include "sim/terminal/TerminalView.h"

#include <algorithm>
#include <utility>

namespace sim {

namespace {

constexpr int kColumns = 5;
constexpr BYTE kAllColumns = 0x1F;

int LitPixels(BYTE nRow) {
    int n = 0;
    for (BYTE b = nRow & kAllColumns; b != 0; b = static_cast<BYTE>(b & (b - 1))) ++n;
    return n;
}

// The track behind a framed glyph: a dim background, so that an empty or part
// filled bar still reads as one bar across its cells.
const char* const kTrackOn = "\x1b[100m";
const char* const kTrackOff = "\x1b[49m";

// A row's cells while a wired backlight is out: dimmed, still readable.
const char* const kUnlitOn = "\x1b[2m";
const char* const kUnlitOff = "\x1b[22m";

// The picture's last line; the widest of its lines but on a 40-column panel.
const char kHelpLine[] = " keys 1-4 press the panel's keys, u pulls the cable, q quits";
constexpr int kHelpColumns = static_cast<int>(sizeof kHelpLine - 1);

// The top and the bottom of the picture's frame, nCells wide.
std::string Border(const char* pszLeft, const char* pszRight, int nCells) {
    std::string s = pszLeft;
    for (int i = 0; i < nCells; ++i) s += "\u2500";
    return s + pszRight;
}

void AppendUtf8(std::string& s, unsigned nCodePoint) {
    if (nCodePoint < 0x80) {
        s += static_cast<char>(nCodePoint);
    } else if (nCodePoint < 0x800) {
        s += static_cast<char>(0xC0 | (nCodePoint >> 6));
        s += static_cast<char>(0x80 | (nCodePoint & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (nCodePoint >> 12));
        s += static_cast<char>(0x80 | ((nCodePoint >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (nCodePoint & 0x3F));
    }
}

// Eighths of a cell, 0 to 8.
size_t Clamped(int nEighths) {
    return static_cast<size_t>(nEighths < 0 ? 0 : nEighths > 8 ? 8 : nEighths);
}

}  // namespace

GlyphLook LookOfGlyph(const std::array<BYTE, 8>& rows) {
    // Bit 4 is the leftmost pixel. A column counts as lit when most of rows
    // 1-5 light it, so a stray pixel does not make a bar.
    int nLit = 0;
    for (int nColumn = 0; nColumn < kColumns; ++nColumn) {
        const BYTE bit = static_cast<BYTE>(0x10 >> nColumn);
        int nRows = 0;
        for (int r = 1; r <= 5; ++r) {
            if (rows[static_cast<size_t>(r)] & bit) ++nRows;
        }
        if (nRows >= 3) ++nLit;
    }
    GlyphLook look;
    // Five pixel columns over eight eighths, to the nearest eighth.
    look.nEighths = (nLit * 8 + kColumns / 2) / kColumns;
    look.bFramed = LitPixels(rows[0]) >= 4 && LitPixels(rows[6]) >= 4;
    look.bRising = false;
    // A vertical bar's cell: the rows lit (most of their pixels) run up from
    // the bottom row, and none above them is.
    int nRisen = 0;
    while (nRisen < 8 && LitPixels(rows[static_cast<size_t>(7 - nRisen)]) >= 3) ++nRisen;
    bool bDarkAbove = true;
    for (int r = 0; r < 8 - nRisen; ++r)
        if (LitPixels(rows[static_cast<size_t>(r)]) >= 3) bDarkAbove = false;
    if (nRisen > 0 && bDarkAbove) {
        look.nEighths = nRisen;
        look.bFramed = false;
        look.bRising = true;
    }
    return look;
}

const char* LowerBlock(int nEighths) {
    static const char* const kBlocks[] = {
        " ", "\u2581", "\u2582", "\u2583", "\u2584", "\u2585", "\u2586", "\u2587", "\u2588",
    };
    return kBlocks[Clamped(nEighths)];
}

const char* EighthBlock(int nEighths) {
    static const char* const kBlocks[] = {
        " ", "\u258F", "\u258E", "\u258D", "\u258C", "\u258B", "\u258A", "\u2589", "\u2588",
    };
    return kBlocks[Clamped(nEighths)];
}

int CTerminalView::Lines() const { return m_panel.Rows() + 3; }

int CTerminalView::Columns() const { return std::max(kHelpColumns, m_panel.Columns() + 2); }

CTerminalView::CTerminalView(const CEmulatedPanel& panel, Style style, Sink sink)
    : m_panel(panel), m_style(style), m_sink(std::move(sink)) {}

std::string CTerminalView::CellText(BYTE nCode, int nController) const {
    std::string s;
    if (nCode <= 0x0F) {
        // Codes 0-7 and 8-15 both show glyph code & 7; draw it from its pixels.
        const GlyphLook look = LookOfGlyph(m_panel.Glyph(nCode & 7, nController));
        return look.bRising ? LowerBlock(look.nEighths) : EighthBlock(look.nEighths);
    }
    // The controller's usual character ROM: ASCII, except a yen sign and two
    // arrows, and half-width katakana at 0xA1-0xDF, as in JIS X 0201.
    switch (nCode) {
        case 0x5C:
            return "\u00A5";
        case 0x7E:
            return "\u2192";
        case 0x7F:
            return "\u2190";
        default:
            break;
    }
    if (nCode >= 0x20 && nCode < 0x7E) {
        s += static_cast<char>(nCode);
    } else if (nCode >= 0xA1 && nCode <= 0xDF) {
        AppendUtf8(s, 0xFF61u + (nCode - 0xA1u));
    } else if (nCode < 0x20 || (nCode >= 0x80 && nCode <= 0xA0)) {
        s += ' ';  // blank in the ROM
    } else {
        s += '.';
    }
    return s;
}

std::string CTerminalView::RowText(int nRow) const {
    if (m_style == Style::Plain) return m_panel.RowPicture(nRow);
    const int nController = m_panel.Module().ControllerOf(nRow);
    if (!m_panel.IsDisplayOn(nController))
        return std::string(static_cast<size_t>(m_panel.Columns()), ' ');
    const bool bUnlit = m_panel.Wiring().nBacklight != 0 && !m_panel.IsBacklightOn();
    std::string s = bUnlit ? kUnlitOn : "";
    bool bTrack = false;
    for (BYTE nCode : m_panel.RowCodes(nRow)) {
        // Framed glyphs side by side share one stretch of track.
        const bool bFramed =
            nCode <= 0x0F && LookOfGlyph(m_panel.Glyph(nCode & 7, nController)).bFramed;
        if (bFramed != bTrack) s += bFramed ? kTrackOn : kTrackOff;
        bTrack = bFramed;
        s += CellText(nCode, nController);
    }
    if (bTrack) s += kTrackOff;
    if (bUnlit) s += kUnlitOff;
    return s;
}

bool CTerminalView::Refresh() {
    if (m_bFinished) return false;
    std::vector<std::string> rows;
    for (int r = 0; r < m_panel.Rows(); ++r) rows.push_back(RowText(r));
    if (m_bDrawn && rows == m_drawn) return false;

    std::string out;
    if (m_style == Style::Plain) {
        for (const std::string& row : rows) out += row + "\n";
    } else if (!m_bDrawn || rows.size() != m_drawn.size()) {
        // Hide the cursor, draw the whole picture and leave the cursor on the
        // line below it; later draws move up to a row and back down.
        const int nCells = m_panel.Columns();
        out = "\x1b[?25l";
        out += Border("\u250C", "\u2510", nCells) + "\r\n";
        for (const std::string& row : rows) out += "\u2502" + row + "\u2502\r\n";
        out += Border("\u2514", "\u2518", nCells) + "\r\n";
        out += std::string(kHelpLine) + "\r\n";
    } else {
        for (size_t r = 0; r < rows.size(); ++r) {
            if (rows[r] == m_drawn[r]) continue;
            // Row r is on line 1 + r of the picture; the cursor is on the line below it.
            const std::string up = std::to_string(Lines() - 1 - static_cast<int>(r));
            out += "\x1b[" + up + "A\r\x1b[1C" + rows[r] + "\x1b[" + up + "B\r";
        }
    }
    m_drawn = rows;
    m_bDrawn = true;
    m_sink(out);
    return true;
}

void CTerminalView::Finish() {
    if (m_bFinished) return;
    m_bFinished = true;
    if (m_style == Style::Ansi && m_bDrawn) m_sink("\x1b[0m\x1b[?25h");
}

}  // namespace sim
