// The character shapes the emulated panel's window draws for codes 0x20-0x7E:
// our own 5x7 dot font, drawn in the top seven of a cell's eight rows (the
// eighth is the cursor row).
#pragma once

#include <windows.h>

#include <array>

namespace sim {

// The eight rows of the cell for character code nCode, top row first; bit 4 is
// the leftmost dot. Codes without a shape of ours give an empty cell.
std::array<BYTE, 8> DotFontRows(BYTE nCode);

}  // namespace sim
