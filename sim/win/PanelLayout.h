// Where things are in the emulated panel's window, in client pixels, for a
// module of nColumns x nRows cells (16x2 unless told): shared with the
// end-to-end driver, which clicks the keys as a mouse would. The glass grows
// with the module; the keys and the cable switch stay below it, spread over
// the glass's width or, under a narrow one, over the width four keys need.
#pragma once

#include <windows.h>

namespace sim {
namespace layout {

// A dot is 3 px with a 1 px gap; a cell is 5 x 8 dots.
constexpr int kDot = 3;
constexpr int kDotPitch = 4;
constexpr int kCellWidth = 5 * kDotPitch - 1;
constexpr int kCellHeight = 8 * kDotPitch - 1;
constexpr int kCellGap = 4;
constexpr int kRowGap = 8;
constexpr int kGlassPadding = 10;
constexpr int kMargin = 12;
constexpr int kKeyWidth = 84;
constexpr int kKeyHeight = 30;
constexpr int kShortestKeyGap = 12;
constexpr int kCableHeight = 24;
constexpr int kStripHeight = kCableHeight + 2 * (kMargin / 2);

constexpr int GlassWidth(int nColumns) {
    return nColumns * (kCellWidth + kCellGap) - kCellGap + 2 * kGlassPadding;
}
constexpr int GlassHeight(int nRows) {
    return nRows * kCellHeight + (nRows - 1) * kRowGap + 2 * kGlassPadding;
}
// The width the glass and the keys share.
constexpr int BodyWidth(int nColumns) {
    return GlassWidth(nColumns) > 4 * kKeyWidth + 3 * kShortestKeyGap
               ? GlassWidth(nColumns)
               : 4 * kKeyWidth + 3 * kShortestKeyGap;
}
constexpr int GlassLeft(int nColumns) {
    return kMargin + (BodyWidth(nColumns) - GlassWidth(nColumns)) / 2;
}
constexpr int KeyTop(int nRows) { return kMargin + GlassHeight(nRows) + kMargin; }
constexpr int KeyGap(int nColumns) { return (BodyWidth(nColumns) - 4 * kKeyWidth) / 3; }
// The cable switch, on a strip of its own below the keys: it is no part of the
// panel but of the desk it stands on.
constexpr int StripTop(int nRows) { return KeyTop(nRows) + kKeyHeight + kMargin; }
constexpr int CableWidth(int nColumns) { return 2 * kKeyWidth + KeyGap(nColumns); }
constexpr int ClientWidth(int nColumns) { return BodyWidth(nColumns) + 2 * kMargin; }
constexpr int ClientHeight(int nRows) { return StripTop(nRows) + kStripHeight; }

// The top left corner of the cell at nCol, nRow.
inline POINT CellOrigin(int nCol, int nRow, int nColumns) {
    POINT pt;
    pt.x = GlassLeft(nColumns) + kGlassPadding + nCol * (kCellWidth + kCellGap);
    pt.y = kMargin + kGlassPadding + nRow * (kCellHeight + kRowGap);
    return pt;
}

// The client rectangle of key nLine (0-3).
inline RECT PanelKeyRect(int nLine, int nColumns = 16, int nRows = 2) {
    RECT rc;
    rc.left = kMargin + nLine * (kKeyWidth + KeyGap(nColumns));
    rc.top = KeyTop(nRows);
    rc.right = rc.left + kKeyWidth;
    rc.bottom = rc.top + kKeyHeight;
    return rc;
}

// The client rectangle of the cable switch: right-aligned under the keys.
inline RECT CableButtonRect(int nColumns = 16, int nRows = 2) {
    RECT rc;
    rc.right = kMargin + BodyWidth(nColumns);
    rc.left = rc.right - CableWidth(nColumns);
    rc.top = StripTop(nRows) + kMargin / 2;
    rc.bottom = rc.top + kCableHeight;
    return rc;
}

}  // namespace layout
}  // namespace sim
