// The figures' texts on the status pages, each eight columns or more from
// column 0 of its row. No panel here: what a text reads is tested by value.
#pragma once

#include "afx/AfxString.h"
#include "status/CounterSource.h"

// Each reads a figure of FIGURE_UNKNOWN as dashes where the number goes, in
// the same columns: "CPU: --%", "MEM: --M", "DISK RW:  --KB/s", "DSK: --K".
// Each keeps to its columns at every value, so that a redraw in place leaves
// nothing of the text before.

// The CPU row's figure, "CPU:%3d%%": eight columns; a load past what three
// digits hold is shown as the nearest that fits (-99 or 999).
CString FormatCpuLoad(int nPercent);

// "MEM:%3dM" below 1000 MB, then tenths of a GB below 10 GB ("MEM:9.3G"), then
// whole GB ("MEM: 12G"), likewise TB from 1000 GB on and tenths of a PB from
// 1000 TB on ("MEM:1.9P"), so the figure keeps to eight columns and never
// reaches the bar. Binary units, truncated, as the disk's KB/s are. Used
// memory below 0 (a total too small for what the counter reports free) shows
// as 0.
CString FormatMemoryUsed(int nUsedMB);

// The disk row's figure, "DISK RW:%4dKB/s", the whole row, up to 9999 KB/s
// (held at -999 below); from there on in the unit that keeps it to the row,
// as FormatRate gives it ("DISK RW:17.9MB/s", "DISK RW: 183MB/s",
// "DISK RW: 1.9GB/s"). Its halves, "DISK RW:" and the figure, are eight
// columns each.
CString FormatDiskRate(int nKBPerSecond);

// The disk's figure in eight columns, for a row shared with a bar or a
// narrow panel: "DSK:150K", "DSK:9.7M", "DSK: 18M", as FormatShortRate gives
// it; a rate below 0 as 0.
CString FormatDiskShort(int nKBPerSecond);
