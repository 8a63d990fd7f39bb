#include "server/ScreenRender.h"

#include <algorithm>

namespace tavik {

namespace {

// Glyph rows. Horizontal bars: glyph n lights its n + 1 leftmost columns;
// vertical bars: its n + 1 bottom rows; big digits: a bar across the top, the
// bottom, and both. The heart in glyph 7 of each.
const BYTE kHBarRows[64] = {
    0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10,  // 1 column
    0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,  // 2
    0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C, 0x1C,  // 3
    0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E, 0x1E,  // 4
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x0A, 0x1F, 0x1F, 0x1F, 0x0E, 0x04, 0x00,  // heart
};
const BYTE kVBarRows[64] = {
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F,  // 1 row
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // 2
    0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F,  // 3
    0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F,  // 4
    0x00, 0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 5
    0x00, 0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 6
    0x00, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F,  // 7
    0x00, 0x0A, 0x1F, 0x1F, 0x1F, 0x0E, 0x04, 0x00,  // heart
};
const BYTE kBigNumRows[64] = {
    0x1F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // top bar
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // bottom bar
    0x1F, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x1F,  // both
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // unused
    0x00, 0x0A, 0x1F, 0x1F, 0x1F, 0x0E, 0x04, 0x00,  // heart
};

const char T = 0, B = 1, W = 2, F = static_cast<char>(CELL_FULL_BLOCK), _ = ' ';
// Each digit three cells wide over two rows: the top row, then the bottom.
const char kBigDigits[10][2][3] = {
    {{F, T, F}, {F, B, F}},  // 0
    {{_, F, _}, {_, F, _}},  // 1
    {{W, W, F}, {F, B, B}},  // 2
    {{W, W, F}, {B, B, F}},  // 3
    {{F, B, F}, {_, _, F}},  // 4
    {{F, W, W}, {B, B, F}},  // 5
    {{F, W, W}, {F, B, F}},  // 6
    {{T, T, F}, {_, _, F}},  // 7
    {{F, W, F}, {F, B, F}},  // 8
    {{F, W, F}, {B, B, F}},  // 9
};
// The controller's middle dot, for the colon.
const char kMiddleDot = static_cast<char>(0xA5);
// No panel has more rows than this: a longer vertical bar is cut there.
const int kMostRows = 4;

// The cells a widget may draw on: a window onto a canvas, moved by an offset.
class CCanvas {
public:
    CCanvas(std::vector<std::string>& rows, int nLeft, int nTop, int nWide, int nHigh, int nDx,
            int nDy)
        : m_rows(rows),
          m_nLeft(nLeft),
          m_nTop(nTop),
          m_nWide(nWide),
          m_nHigh(nHigh),
          m_nDx(nDx),
          m_nDy(nDy) {}
    // x and y 1-based, in the widget's own coordinates.
    void Put(int x, int y, char c) const {
        const int nCol = x - 1 - m_nDx;
        const int nRow = y - 1 - m_nDy;
        if (nCol < 0 || nRow < 0 || nCol >= m_nWide || nRow >= m_nHigh) return;
        m_rows[static_cast<size_t>(m_nTop + nRow)][static_cast<size_t>(m_nLeft + nCol)] = c;
    }
    int Wide() const { return m_nWide; }

private:
    std::vector<std::string>& m_rows;
    int m_nLeft, m_nTop, m_nWide, m_nHigh, m_nDx, m_nDy;
};

// A text byte as a cell: control bytes would show the glyphs, and show blank.
char TextCell(char c) { return static_cast<unsigned char>(c) < 0x20 ? ' ' : c; }

// How far something that steps every nSpeed frames (or -nSpeed times a
// frame) has gone by nFrame.
unsigned Steps(int nSpeed, unsigned nFrame) {
    if (nSpeed > 0) return nFrame / static_cast<unsigned>(nSpeed);
    if (nSpeed < 0) return nFrame * static_cast<unsigned>(-nSpeed);
    return 0;
}

// Back and forth over 0..nRange.
int Bounce(unsigned nSteps, int nRange) {
    if (nRange <= 0) return 0;
    const unsigned nPeriod = static_cast<unsigned>(2 * nRange);
    const int n = static_cast<int>(nSteps % nPeriod);
    return n <= nRange ? n : 2 * nRange - n;
}

struct RenderState {
    const CScreen& screen;
    ClientGlyphs glyphs;
    unsigned nFrame;
    bool bMoving = false;
};

void DrawWidgets(RenderState& state, const CCanvas& canvas, const std::string& frame, int nDepth);

void DrawString(const CCanvas& canvas, int x, int y, const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i)
        canvas.Put(x + static_cast<int>(i), y, TextCell(text[i]));
}

void DrawTitle(RenderState& state, const CCanvas& canvas, const CWidget& widget) {
    const int nWide = canvas.Wide();
    const char kBlock = static_cast<char>(CELL_FULL_BLOCK);
    if (nWide < 8) {
        DrawString(canvas, 1, 1, widget.text);
        return;
    }
    const int nRoom = nWide - 6;
    const int nLength = static_cast<int>(widget.text.size());
    int nOffset = 0;
    if (nLength > nRoom) {
        state.bMoving = true;
        nOffset = Bounce(state.nFrame / 4, nLength - nRoom);
    }
    std::string row(static_cast<size_t>(nWide), kBlock);
    row[2] = ' ';
    const int nShown = std::min(nRoom, nLength);
    for (int i = 0; i < nShown; ++i)
        row[static_cast<size_t>(3 + i)] = TextCell(widget.text[static_cast<size_t>(nOffset + i)]);
    row[static_cast<size_t>(3 + nShown)] = ' ';
    for (int i = 0; i < nWide; ++i) canvas.Put(1 + i, 1, row[static_cast<size_t>(i)]);
}

void DrawHBar(const RenderState& state, const CCanvas& canvas, const CWidget& widget) {
    const int nLength = std::max(widget.nLength, 0);
    const int nFull = nLength / 5;
    for (int i = 0; i < nFull && i <= canvas.Wide(); ++i)
        canvas.Put(widget.x + i, widget.y, static_cast<char>(CELL_FULL_BLOCK));
    if (nLength % 5 != 0 && state.glyphs == ClientGlyphs::HBar)
        canvas.Put(widget.x + nFull, widget.y, static_cast<char>(nLength % 5 - 1));
}

void DrawVBar(const RenderState& state, const CCanvas& canvas, const CWidget& widget) {
    const int nLength = std::max(widget.nLength, 0);
    const int nFull = std::min(nLength / 8, kMostRows);
    for (int i = 0; i < nFull; ++i)
        canvas.Put(widget.x, widget.y - i, static_cast<char>(CELL_FULL_BLOCK));
    if (nLength % 8 != 0 && state.glyphs == ClientGlyphs::VBar)
        canvas.Put(widget.x, widget.y - nFull, static_cast<char>(nLength % 8 - 1));
}

void DrawNum(const RenderState& state, const CCanvas& canvas, const CWidget& widget) {
    const int nDigit = widget.nLength;
    if (nDigit < 0 || nDigit > 10) return;
    if (state.glyphs != ClientGlyphs::BigNum) {
        canvas.Put(widget.x, 1, nDigit == 10 ? ':' : static_cast<char>('0' + nDigit));
        return;
    }
    if (nDigit == 10) {
        canvas.Put(widget.x, 1, kMiddleDot);
        canvas.Put(widget.x, 2, kMiddleDot);
        return;
    }
    for (int nRow = 0; nRow < 2; ++nRow)
        for (int i = 0; i < 3; ++i) canvas.Put(widget.x + i, 1 + nRow, kBigDigits[nDigit][nRow][i]);
}

void DrawScroller(RenderState& state, const CCanvas& canvas, const CWidget& widget) {
    const int nWide = std::max(widget.right - widget.x + 1, 1);
    const int nHigh = std::max(widget.bottom - widget.y + 1, 1);
    const std::string& text = widget.text;
    const int nLength = static_cast<int>(text.size());
    const unsigned nSteps = Steps(widget.nSpeed, state.nFrame);
    if (widget.direction == 'v') {
        const int nLines = (nLength + nWide - 1) / nWide;
        int nFirst = 0;
        if (nLines > nHigh) {
            state.bMoving = widget.nSpeed != 0;
            nFirst = static_cast<int>(nSteps % static_cast<unsigned>(nLines - nHigh + 1));
        }
        for (int nLine = 0; nLine < nHigh && nFirst + nLine < nLines; ++nLine) {
            const int nStart = (nFirst + nLine) * nWide;
            for (int i = 0; i < nWide && nStart + i < nLength; ++i)
                canvas.Put(widget.x + i, widget.y + nLine,
                           TextCell(text[static_cast<size_t>(nStart + i)]));
        }
        return;
    }
    if (nLength <= nWide) {
        for (int i = 0; i < nLength; ++i)
            canvas.Put(widget.x + i, widget.y, TextCell(text[static_cast<size_t>(i)]));
        return;
    }
    state.bMoving = widget.nSpeed != 0;
    for (int i = 0; i < nWide; ++i) {
        size_t nAt;
        if (widget.direction == 'm') {
            // Round and round, a blank between the end and the start again.
            nAt = (nSteps + static_cast<unsigned>(i)) % static_cast<unsigned>(nLength + 1);
        } else {
            nAt = static_cast<size_t>(Bounce(nSteps, nLength - nWide) + i);
        }
        canvas.Put(widget.x + i, widget.y,
                   nAt < static_cast<size_t>(nLength) ? TextCell(text[nAt]) : ' ');
    }
}

void DrawFrame(RenderState& state, const CCanvas& canvas, const CWidget& widget, int nDepth) {
    // The frame's own window on the screen, then what it holds drawn into it.
    const int nWide = std::max(widget.right - widget.x + 1, 0);
    const int nHigh = std::max(widget.bottom - widget.y + 1, 0);
    if (nWide == 0 || nHigh == 0) return;
    std::vector<std::string> inner(static_cast<size_t>(nHigh),
                                   std::string(static_cast<size_t>(nWide), ' '));
    int nDx = 0, nDy = 0;
    const unsigned nSteps = Steps(widget.nSpeed, state.nFrame);
    if (widget.direction == 'v' && widget.nHigh > nHigh) {
        state.bMoving = widget.nSpeed != 0;
        nDy = static_cast<int>(nSteps % static_cast<unsigned>(widget.nHigh - nHigh + 1));
    } else if (widget.direction == 'h' && widget.nWide > nWide) {
        state.bMoving = widget.nSpeed != 0;
        nDx = static_cast<int>(nSteps % static_cast<unsigned>(widget.nWide - nWide + 1));
    }
    CCanvas innerCanvas(inner, 0, 0, nWide, nHigh, nDx, nDy);
    DrawWidgets(state, innerCanvas, widget.id, nDepth + 1);
    for (int nRow = 0; nRow < nHigh; ++nRow)
        for (int nCol = 0; nCol < nWide; ++nCol)
            canvas.Put(widget.x + nCol, widget.y + nRow,
                       inner[static_cast<size_t>(nRow)][static_cast<size_t>(nCol)]);
}

void DrawWidgets(RenderState& state, const CCanvas& canvas, const std::string& frame, int nDepth) {
    // Frames in frames, but not without end: a frame of the same name as the
    // one it is in would hold itself.
    if (nDepth > 3) return;
    for (const CWidget& widget : state.screen.widgets) {
        if (widget.frame != frame || !widget.bSet) continue;
        switch (widget.type) {
            case WidgetType::String:
                DrawString(canvas, widget.x, widget.y, widget.text);
                break;
            case WidgetType::Title:
                DrawTitle(state, canvas, widget);
                break;
            case WidgetType::HBar:
                DrawHBar(state, canvas, widget);
                break;
            case WidgetType::VBar:
                DrawVBar(state, canvas, widget);
                break;
            case WidgetType::Icon:
                canvas.Put(widget.x, widget.y, IconCode(widget.nIcon));
                break;
            case WidgetType::Scroller:
                DrawScroller(state, canvas, widget);
                break;
            case WidgetType::Frame:
                if (widget.id != frame) DrawFrame(state, canvas, widget, nDepth);
                break;
            case WidgetType::Num:
                DrawNum(state, canvas, widget);
                break;
        }
    }
}

ClientGlyphs ChooseGlyphs(const CScreen& screen) {
    bool bVBar = false;
    for (const CWidget& widget : screen.widgets) {
        if (!widget.bSet) continue;
        if (widget.type == WidgetType::Num) return ClientGlyphs::BigNum;
        if (widget.type == WidgetType::VBar) bVBar = true;
    }
    return bVBar ? ClientGlyphs::VBar : ClientGlyphs::HBar;
}

}  // namespace

ScreenPicture RenderScreen(const CScreen& screen, int nColumns, int nRows, unsigned nFrame) {
    ScreenPicture picture;
    nColumns = std::max(nColumns, 0);
    nRows = std::max(nRows, 0);
    picture.rows.assign(static_cast<size_t>(nRows),
                        std::string(static_cast<size_t>(nColumns), ' '));
    picture.glyphs = ChooseGlyphs(screen);
    // A screen set smaller than the panel draws within its own size.
    const int nWide = screen.nWide > 0 ? std::min(screen.nWide, nColumns) : nColumns;
    const int nHigh = screen.nHigh > 0 ? std::min(screen.nHigh, nRows) : nRows;
    RenderState state{screen, picture.glyphs, nFrame};
    CCanvas canvas(picture.rows, 0, 0, nWide, nHigh, 0, 0);
    DrawWidgets(state, canvas, "", 0);
    // The heartbeat: the top right cell a heart every other second.
    if (screen.heartbeat != Setting::Off && nWide > 0 && nHigh > 0) {
        state.bMoving = true;
        if ((nFrame / 8) % 2 == 1) canvas.Put(nWide, 1, static_cast<char>(CLIENT_GLYPH_HEART));
    }
    picture.bMoving = state.bMoving;
    return picture;
}

const BYTE* ClientGlyphRows(ClientGlyphs glyphs) {
    switch (glyphs) {
        case ClientGlyphs::VBar:
            return kVBarRows;
        case ClientGlyphs::BigNum:
            return kBigNumRows;
        case ClientGlyphs::HBar:
            break;
    }
    return kHBarRows;
}

char IconCode(int nIcon) {
    // The controller's ROM (HD44780 A00) has arrows left and right, a block
    // and a middle dot; the rest are the nearest plain characters.
    static const char kCodes[] = {
        static_cast<char>(0xFF),                // BLOCK_FILLED
        static_cast<char>(CLIENT_GLYPH_HEART),  // HEART_OPEN
        static_cast<char>(CLIENT_GLYPH_HEART),  // HEART_FILLED
        '^',                                    // ARROW_UP
        'v',                                    // ARROW_DOWN
        static_cast<char>(0x7F),                // ARROW_LEFT
        static_cast<char>(0x7E),                // ARROW_RIGHT
        static_cast<char>(0xDB),                // CHECKBOX_OFF: an open square
        static_cast<char>(0xFF),                // CHECKBOX_ON
        '#',                                    // CHECKBOX_GRAY
        static_cast<char>(0x7E),                // SELECTOR_AT_LEFT
        static_cast<char>(0x7F),                // SELECTOR_AT_RIGHT
        static_cast<char>(0xA5),                // ELLIPSIS
        static_cast<char>(0xFF),                // STOP
        '"',                                    // PAUSE
        static_cast<char>(0x7E),                // PLAY
        static_cast<char>(0x7F),                // PLAYR
        '>',                                    // FF
        '<',                                    // FR
        '>',                                    // NEXT
        '<',                                    // PREV
        '*',                                    // REC
    };
    if (nIcon < 0 || nIcon >= static_cast<int>(sizeof kCodes)) return ' ';
    return kCodes[nIcon];
}

}  // namespace tavik
