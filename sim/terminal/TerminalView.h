// The emulated panel drawn in a terminal: its two rows of 16 cells inside a
// frame, redrawn in place with ANSI escapes when what it shows changes; or, for
// scripts and tests, each new display state as two plain text lines.
#pragma once

#include <array>
#include <functional>
#include <string>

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
        Plain,  // two text lines (RowPicture) per new state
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

    // Row 0 or 1 as this view draws it: for Ansi the 16 cells in UTF-8 (with
    // colour escapes for bar cells), for Plain the panel's RowPicture.
    std::string RowText(int nRow) const;

    // The picture's lines in Ansi style, for a first draw, and its width: a
    // terminal must be this large for the picture to be redrawn in place.
    static constexpr int kLines = 5;
    static const int kColumns;

private:
    std::string CellText(BYTE nCode) const;

    const CEmulatedPanel& m_panel;
    Style m_style;
    Sink m_sink;
    bool m_bDrawn = false;
    bool m_bFinished = false;
    std::array<std::string, 2> m_drawn;
};

}  // namespace sim
