// The emulated panel drawn in a terminal: its rows of cells (any module, 8x1
// to 40x4) inside a frame, redrawn in place with ANSI escapes when what it
// shows changes; or, for scripts and tests, each new display state as plain
// text lines, one a row.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sim/EmulatedPanel.h"

namespace sim {

// How a custom glyph reads in one terminal cell, from its 5x8 pixels: the
// number of its five columns that are lit through rows 1-5 (the body of a bar
// glyph), in eighths of a cell, and whether rows 0 and 6 are lit like the top
// and bottom of a bar's frame. Or, for a glyph lit from its bottom row up and
// dark above (a column of a vertical bar), bRising and its lit rows.
struct GlyphLook {
    int nEighths;  // 0-8
    bool bFramed;
    bool bRising;
};
GlyphLook LookOfGlyph(const std::array<BYTE, 8>& rows);

// The cell's text: a left-aligned Unicode eighth block (" " for none, "█" for 8).
const char* EighthBlock(int nEighths);
// A bottom-aligned one: "▁" for 1 to "█" for 8, " " for none.
const char* LowerBlock(int nEighths);

class CTerminalView {
public:
    enum class Style {
        Ansi,   // the framed picture, redrawn in place
        Plain,  // a text line a row (RowPicture) per new state
    };
    using Sink = std::function<void(const std::string&)>;

    CTerminalView(const CEmulatedPanel& panel, Style style, Sink sink);

    // Draws what the panel shows if it differs from what was drawn last; the
    // first call draws it whole. True when something was written.
    bool Refresh();
    // Ansi: the cursor goes below the picture and is shown again. Idempotent.
    void Finish();
    // The next Refresh draws the whole picture anew where the cursor is (after
    // the terminal's contents have moved under it).
    void Invalidate() { m_bDrawn = false; }

    // A row as this view draws it: for Ansi its cells in UTF-8 (with colour
    // escapes for bar cells, and dimmed while a wired backlight is off), for
    // Plain the panel's RowPicture.
    std::string RowText(int nRow) const;

    // The picture's lines in Ansi style, for a first draw, and its width: a
    // terminal must be this large for the picture to be redrawn in place
    // (5 lines and 61 columns for a 16x2).
    int Lines() const;
    int Columns() const;

private:
    std::string CellText(BYTE nCode, int nController) const;

    const CEmulatedPanel& m_panel;
    Style m_style;
    Sink m_sink;
    bool m_bDrawn = false;
    bool m_bFinished = false;
    std::vector<std::string> m_drawn;
};

}  // namespace sim
