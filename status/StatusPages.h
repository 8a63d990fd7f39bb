// CStatusPages: what the panel shows and when. The three pages, the bar graph
// and the page selection by the keys, driven by the dialog's two timers.
#pragma once

#include "panel/LcdPanel.h"
#include "status/CounterSource.h"

enum { PAGE_TITLE = 0, PAGE_CPU_MEM, PAGE_DISK, PAGE_COUNT };
// The dialog's timers: the redraw, the key poll, and the retry while the panel is away.
enum { TIMER_REFRESH = 1, TIMER_KEYS = 2, TIMER_PANEL = 3 };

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
    // The work of one timer tick: TIMER_KEYS polls the keys, TIMER_REFRESH
    // redraws. Nothing while the panel is not open.
    void OnTimer(UINT nIDEvent);
    // A panel opened again after it was lost: the glyphs, then a clear and the
    // page the user chose, as at start.
    void Reestablish();

    void ShowPage();
    void ShowTitlePage();
    void ShowCpuMemPage();
    void ShowDiskPage();
    void DrawBar(int nValue, int nMax, int nCells);

    static const BYTE s_glyphRows[48];

    int m_nLastKeys;
    int m_nPage;
    int m_nShownPage;

private:
    // The machine's memory in MB, read on first use and kept: it does not
    // change while the program runs. A failed read is tried again next time.
    int TotalMemoryMB();

    CLcdPanel& m_lcd;
    ICounterSource& m_counters;
    int m_nTotalMemMB;  // 0 until read
};
