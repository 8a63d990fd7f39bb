// An HD44780 character-LCD module as its maker builds it: how many cells it
// shows, and which controller and display-memory address each cell is wired to.
//
// The controller addresses its display memory as the datasheet says: in
// two-line mode line 1 is 0x00-0x27 and line 2 is 0x40-0x67 (40 cells each),
// in one-line mode one line of 80 cells, 0x00-0x4F. A module shows a window of
// each line: a 16x2 the first 16 cells of both lines. Modules of four rows on
// one controller fold each line in two, so their rows 2 and 3 are the rest of
// lines 1 and 2 (a 20x4 at 0x00 0x40 0x14 0x54, a 16x4 at 0x00 0x40 0x10 0x50);
// a 40x4 has two controllers of 40x2, each with its own enable line. The
// common 16x1 is built as an 8x2 with both lines side by side (cells 8-15 at
// 0x40); a plain one shows 0x00-0x0F of a one-line controller.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "win32/Win32.h"

namespace sim {

struct PanelModule {
    static constexpr int kMaxRows = 4;
    static constexpr int kMaxColumns = 40;

    struct Row {
        int nController;  // 0: strobed by E, 1: by the second E
        BYTE nStart;      // the address of the row's first cell, with the display unshifted
    };

    int nColumns = 16;
    int nRows = 2;
    std::array<Row, kMaxRows> rows{{{0, 0x00}, {0, 0x40}, {0, 0x00}, {0, 0x00}}};
    // On a one-row module built as two half rows, the first cell of the second
    // half, which starts at 0x40; 0 when the row is one line.
    int nSplitColumn = 0;

    // 1, or 2 when a row is on the second controller.
    int Controllers() const;
    int ControllerOf(int nRow) const { return rows[static_cast<size_t>(nRow)].nController; }
    // The address of the cell at nCol of nRow, with the display unshifted.
    BYTE AddressOf(int nCol, int nRow) const;
    // "16x2"
    std::string SizeText() const;
};

// How a 16x1 is built: as two half rows (the common kind) or as one line.
enum class OneRowAddressing { Split, Plain };

// The module of size "COLSxROWS" ("20x4"): 1 to 40 columns, 1 to 4 rows. A
// module of three or four rows folds each line of one controller, so its
// columns fit twice in a line (at most 20), except a 40x4, which has two
// controllers. False when text is no such size.
bool ModuleForSize(std::string_view text, OneRowAddressing addressing, PanelModule& module);

// "split" or "plain" (any case); false for anything else.
bool ParseOneRowAddressing(std::string_view text, OneRowAddressing& addressing);

}  // namespace sim
