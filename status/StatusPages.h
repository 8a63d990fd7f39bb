// CStatusPages: what the panel shows and when. It decides which page is shown
// (the keys step through the pages the settings list, in their order), samples
// that page's figures, and writes the rows the page makes of them for the
// panel's columns and rows (status/Pages), driven by the dialog's two timers.
#pragma once

#include <deque>
#include <functional>

#include "panel/LcdPanel.h"
#include "status/CounterSource.h"
#include "status/FigureSource.h"
#include "status/Pages.h"
#include "status/Settings.h"

// The places of the pages shown without a settings file.
enum { PAGE_TITLE = 0, PAGE_CPU_MEM, PAGE_DISK, PAGE_COUNT };

class CStatusPages {
public:
    // The pages shown without a settings file, which need no other figures.
    CStatusPages(CLcdPanel& lcd, ICounterSource& counters);
    // The pages settings lists, with figures for those beyond CPU, memory and
    // disk; figures is kept by reference.
    CStatusPages(CLcdPanel& lcd, ICounterSource& counters, IFigureSource& figures,
                 const CSettings& settings);
    virtual ~CStatusPages();
    CStatusPages(const CStatusPages&) = delete;
    CStatusPages& operator=(const CStatusPages&) = delete;

    // Loads the six bar glyphs into the panel as one block.
    BOOL DefineGlyphs();
    // The key poll: a change of the key lines with a page key down steps the
    // way the panel's keys say (to the next page or the previous one) and
    // draws the page at once. Nothing while the panel is not open.
    void PollKeys();
    // The redraw of the chosen page, once a second, with a collection of
    // every rate among the pages (the CPU's, the disks', the network's),
    // whichever page is shown. Nothing while the panel is not open.
    void Refresh();
    // A panel opened again after it was lost, or first opened after start: a
    // key poll, the glyphs, a clear and the page the user chose, as at
    // start; then a key poll at once, for a press made while the page came
    // back. Presses count from the key lines the open read as the link came
    // up: a key down then, whatever took the panel away, is no new press.
    void Reestablish();

    // Which way a change of the key lines from nBefore (-1: none read yet)
    // to nNow steps: +1, -1 or 0, by what each line's key does.
    static int KeyStep(const PanelKeys& keys, int nBefore, int nNow);

    // Settings read again while it runs: their pages and scales from now on.
    // The page chosen stays chosen while it is among the pages, else the first
    // is; the next drawing clears the panel first. bDraw: drawn at once (when
    // the panel is open).
    void UseSettings(const CSettings& settings, bool bDraw);

    // Something shown beside the pages (the protocol server's screens) hears
    // first of each change of the key lines (nLastKeys -1 before the first
    // read); when it returns true it took the change, and the pages do not step.
    void SetKeyFilter(std::function<bool(int nKeys, int nLastKeys)> filter) {
        m_keyFilter = std::move(filter);
    }
    // Another's drawing has the panel (the protocol server's screens) until
    // TakePanelBack: the pages draw nothing, not after a reopen or new
    // settings either, but the second's tick still reads the CPU history's
    // second, so that the history has no gap when it is shown again.
    void LendPanel() { m_bLent = true; }
    // The panel comes back to the pages from another's drawing: page nPage
    // (-1: the one chosen before) is drawn afresh, cleared and with its glyphs.
    void TakePanelBack(int nPage);
    int PageCount() const { return static_cast<int>(m_settings.pages.size()); }

    // A bar of nCells glyphs at the panel's cursor, nValue against nMax; for
    // a value of FIGURE_UNKNOWN, nCells blank cells.
    void DrawBar(int nValue, int nMax, int nCells);

    // The place among the pages that the keys chose, and of the page drawn
    // last (-1 for none yet); and what the chosen page is.
    int Page() const { return m_nPage; }
    int ShownPage() const { return m_nShownPage; }
    PageKind ChosenPage() const;

    static const BYTE s_glyphRows[48];

private:
    CStatusPages(CLcdPanel& lcd, ICounterSource& counters, IFigureSource* pFigures,
                 const CSettings& settings);

    // Draws the chosen page, after a clear when it is not the one shown, and
    // with the glyph set it draws with. bTick: the second's redraw.
    void ShowPage(bool bTick);
    // The figures of the page kind, read now; and the second's CPU load for
    // the history, from the same collection where the page makes one.
    PageFigures Sample(PageKind kind, bool bTick);
    void KeepHistory(int nCpu);
    // The second's tick while the panel is lent: what the pages keep counting.
    void TickUnseen();
    // Writes fields, each from its own address.
    void WriteFields(const std::vector<PageField>& fields);
    // The machine's memory in MB, read on first use and kept: it does not
    // change while the program runs. A failed read is tried again next time.
    int TotalMemoryMB();

    CLcdPanel& m_lcd;
    ICounterSource& m_counters;
    IFigureSource* m_pFigures;  // null: no figures beyond the counters'
    CSettings m_settings;
    bool m_bHistory;            // the CPU history is among the pages
    std::deque<int> m_history;  // the last seconds' CPU load, oldest first, one a column
    int m_nGlyphs;              // the PageGlyphs the panel holds; -1: not known
    int m_nLastKeys;            // the key lines last read, -1 before the first read
    bool m_bKeysUnknown;  // the panel came back unread: the next read is where presses count from
    int m_nPage;
    int m_nShownPage;
    unsigned m_nTurn;   // the redraws of the page shown since it was reached
    int m_nTotalMemMB;  // 0 until read
    bool m_bLent = false;
    std::function<bool(int nKeys, int nLastKeys)> m_keyFilter;
    std::vector<PageField> m_fields;  // the page drawn last, kept for its room
};
