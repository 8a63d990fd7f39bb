// A client's screen drawn into the panel's rows: a pure function of the
// screen, the panel's columns and rows and the frame count (eighths of a
// second, the protocol's time unit, which moves scrollers, long titles and
// the heartbeat). A screen larger than the panel is cut to the panel's top
// left, as LCDd cuts it; what lies outside is not drawn.
//
// Bars and big digits take the panel's eight glyphs, a set at a time: big
// digits when the screen has a num, else vertical bars when it has a vbar,
// else horizontal bars. A widget whose set is not the screen's draws with
// full cells only (its partial cell left out, a num as its plain digit). Glyph
// 7 is the heartbeat's heart in every set.
#pragma once

#include <string>
#include <vector>

#include "server/Screen.h"
#include "win32/Win32.h"

namespace tavik {

enum class ClientGlyphs { HBar, VBar, BigNum };

#define CLIENT_GLYPH_HEART 7
// The controller's own full block, in its character ROM.
#define CELL_FULL_BLOCK 0xFF

struct ScreenPicture {
    std::vector<std::string> rows;  // character codes, one a cell
    ClientGlyphs glyphs = ClientGlyphs::HBar;
    // Something on it moves with the frames: it needs drawing again though
    // nothing was sent.
    bool bMoving = false;
};

ScreenPicture RenderScreen(const CScreen& screen, int nColumns, int nRows, unsigned nFrame);

// The set's eight glyphs, eight rows each, top row first.
const BYTE* ClientGlyphRows(ClientGlyphs glyphs);

// The cell an icon is drawn with.
char IconCode(int nIcon);

}  // namespace tavik
