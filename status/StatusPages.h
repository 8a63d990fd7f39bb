// CStatusPages: what the panel shows and when. The three pages, the bar graph
// and the page selection by the keys, driven by the dialog's two timers.
#pragma once

#include "panel/LcdPanel.h"
#include "status/CounterSource.h"

enum { PAGE_TITLE = 0, PAGE_CPU_MEM, PAGE_DISK, PAGE_COUNT };

#define GLYPH_EMPTY 0
#define GLYPH_FULL 5
#define MEM_TOTAL_MB 256  // used only when the machine's memory cannot be read

class CStatusPages {
public:
    CStatusPages(CLcdPanel& lcd, ICounterSource& counters);
    virtual ~CStatusPages();
    CStatusPages(const CStatusPages&) = delete;
    CStatusPages& operator=(const CStatusPages&) = delete;

    // Loads the six bar glyphs into the panel as one block.
    BOOL DefineGlyphs();
    // The key poll: a change of the key lines with a page key down steps to
    // the next page and draws it at once. Nothing while the panel is not open.
    void PollKeys();
    // The redraw of the chosen page. Nothing while the panel is not open.
    void Refresh();
    // A panel opened again after it was lost: a key poll, the glyphs, a clear
    // and the page the user chose, as at start; then a key poll at once, for
    // a press made while the page came back. When the panel was away
    // (unplugged, the PC asleep) the first poll only takes the key lines as
    // they are: a key pressed meanwhile and held through its return is no
    // new press. After a glitch it is a poll like any other.
    void Reestablish(bool bWasAway);

    // A bar of nCells glyphs at the panel's cursor, nValue against nMax; for
    // a value of FIGURE_UNKNOWN, nCells blank cells.
    void DrawBar(int nValue, int nMax, int nCells);

    // The page the keys chose, and the page drawn last (-1 for none yet).
    int Page() const { return m_nPage; }
    int ShownPage() const { return m_nShownPage; }

    static const BYTE s_glyphRows[48];

private:
    // Draws the chosen page, after a clear when it is not the one shown.
    void ShowPage();
    // The pages' renderers; only ShowPage chooses among them, so what is
    // drawn is always the page counted as shown.
    void ShowTitlePage();
    void ShowCpuMemPage();
    void ShowDiskPage();
    // The machine's memory in MB, read on first use and kept: it does not
    // change while the program runs. A failed read is tried again next time.
    int TotalMemoryMB();

    CLcdPanel& m_lcd;
    ICounterSource& m_counters;
    int m_nLastKeys;      // the key lines last read, -1 before the first read
    bool m_bKeysUnknown;  // the panel came back: the next read is where presses count from
    int m_nPage;
    int m_nShownPage;
    int m_nTotalMemMB;  // 0 until read
};
