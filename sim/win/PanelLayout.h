// Where things are in the emulated panel's window, in client pixels: shared
// with the end-to-end driver, which clicks the keys as a mouse would.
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
constexpr int kGlassWidth = 16 * (kCellWidth + kCellGap) - kCellGap + 2 * kGlassPadding;
constexpr int kGlassHeight = 2 * kCellHeight + kRowGap + 2 * kGlassPadding;
constexpr int kKeyTop = kMargin + kGlassHeight + kMargin;
constexpr int kKeyWidth = 84;
constexpr int kKeyHeight = 30;
constexpr int kKeyGap = (kGlassWidth - 4 * kKeyWidth) / 3;
// The cable switch, on a strip of its own below the keys: it is no part of the
// panel but of the desk it stands on.
constexpr int kStripTop = kKeyTop + kKeyHeight + kMargin;
constexpr int kCableWidth = 2 * kKeyWidth + kKeyGap;
constexpr int kCableHeight = 24;
constexpr int kStripHeight = kCableHeight + 2 * (kMargin / 2);
constexpr int kClientWidth = kGlassWidth + 2 * kMargin;
constexpr int kClientHeight = kStripTop + kStripHeight;

// The client rectangle of key nLine (0-3).
inline RECT PanelKeyRect(int nLine) {
    RECT rc;
    rc.left = kMargin + nLine * (kKeyWidth + kKeyGap);
    rc.top = kKeyTop;
    rc.right = rc.left + kKeyWidth;
    rc.bottom = rc.top + kKeyHeight;
    return rc;
}

// The client rectangle of the cable switch: right-aligned under the keys.
inline RECT CableButtonRect() {
    RECT rc;
    rc.right = kMargin + kGlassWidth;
    rc.left = rc.right - kCableWidth;
    rc.top = kStripTop + kMargin / 2;
    rc.bottom = rc.top + kCableHeight;
    return rc;
}

}  // namespace layout
}  // namespace sim
