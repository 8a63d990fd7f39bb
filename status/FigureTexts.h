// The texts of the figures on the pages beyond CPU, memory and disk, each
// exactly the columns it states at every value, so that a redraw in place
// leaves nothing of the text before; where a page puts them is status/Pages'.
// The sixteen-column texts are the rows of a 16x2 panel; the short ones, of
// eight columns or fewer, serve narrow panels and rows shared with other
// figures. A figure the machine cannot give reads "n/a" in its place. No
// panel here: what a text reads is tested by value.
#pragma once

#include <cstdint>
#include <string>

#include "afx/AfxString.h"
#include "figures/PageFigures.h"
#include "figures/SystemFigures.h"
#include "win32/Win32.h"

// A rate in eight columns, right-aligned, in the binary units the memory row
// uses, truncated: "  999B/s", " 9.7KB/s", "18.3MB/s", " 183MB/s",
// " 1.2GB/s", up to TB/s; "     n/a" when not known.
CString FormatRate(bool bKnown, uint64_t bytesPerSecond);

// A rate in four columns, as the memory row shows its figure: tenths below 10
// of a unit, whole units from there, the unit a letter: "999B", "9.7K",
// " 18M", "183M", "1.2G", up to "999T"; " n/a" when not known.
CString FormatShortRate(bool bKnown, uint64_t bytesPerSecond);

// The network rows, eleven columns: "RX:18.3MB/s", "TX:  999B/s"; a bar may
// take columns 11 to 15.
CString FormatReceived(bool bKnown, uint64_t bytesPerSecond);
CString FormatSent(bool bKnown, uint64_t bytesPerSecond);
// Seven columns: "RX:5.0M", "TX:999B", "RX: n/a".
CString FormatShortReceived(bool bKnown, uint64_t bytesPerSecond);
CString FormatShortSent(bool bKnown, uint64_t bytesPerSecond);

// The CPU's temperature, eleven columns: "TEMP: 47.5C", "TEMP:-12.3C",
// "TEMP:105.0C", whole degrees past what tenths fit ("TEMP: -150C"),
// "TEMP:   n/a"; a bar may take columns 11 to 15.
// tenths are of a degree of the unit cUnit names ('C' or 'F': "TEMP:117.5F").
CString FormatTemperature(bool bKnown, int tenths, char cUnit = 'C');
// The same figure in eight columns: "T: 47.5C", "T:   n/a".
CString FormatShortTemperature(bool bKnown, int tenths, char cUnit = 'C');

// The graphics card's, ten columns: "GPU: 47.5C", "LOAD:  35%", "LOAD:  n/a";
// in eight: "G: 47.5C", "L:   35%".
CString FormatGpuTemperature(bool bKnown, int tenths, char cUnit, bool bShort);
CString FormatGpuLoad(bool bKnown, int percent, bool bShort);

// The battery's charge, eight columns: "BAT: 87%", "BAT: n/a"; what it is
// doing, twelve columns ("Charging    ", "Discharging ", "No battery  "),
// or eight when bShort ("On batt.").
CString FormatBatteryCharge(bool bKnown, int percent);
CString FormatBatteryState(bool bKnown, tavik::BatteryState::Status status, bool bShort);

// A mount's fill, the name in nNameColumns (a longer one keeps its end after
// a '~': "~/data"; "" is the root, "/"), then five: "/home  45%", "/       n/a".
CString FormatMountFill(const std::string& name, bool bKnown, int percent, int nNameColumns);

// One of the processes that use most, nColumns wide: the name, then five
// columns of its CPU ("12.3%", " 250%") or memory (" 183M").
CString FormatProcess(const tavik::ProcessUse& process, bool bByMemory, int nColumns);

// The uptime, sixteen columns: "UP   3d 04:05:06"; from 1000 days on without
// the seconds ("UP  1234d 04:05 "); "UP           n/a".
CString FormatUptime(bool bKnown, ULONGLONG seconds);
// The uptime in two texts of eight columns: the days, "UP    3d" (at most
// 99999), "UP   n/a"; and the time of the day, "04:05:06", "--:--:--".
CString FormatUptimeDays(bool bKnown, ULONGLONG seconds);
CString FormatUptimeClock(bool bKnown, ULONGLONG seconds);

// The local time, sixteen columns, centred: "    12:34:56    ".
CString FormatTime(const SYSTEMTIME& time);
// The local date, sixteen columns, centred, with the English day:
// " Sat 2026-12-19 ".
CString FormatDate(const SYSTEMTIME& time);
// Eight columns each: "12:34:56"; the day in two letters, the month and the
// day of the month, "Sa 12-19".
CString FormatShortTime(const SYSTEMTIME& time);
CString FormatShortDate(const SYSTEMTIME& time);

// The load averages over 1, 5 and 15 minutes, sixteen columns, each four:
// "L 0.52 1.07 12.0", " 123" from 100 on, "9999" at most; "L  n/a  n/a  n/a".
CString FormatLoad(bool bKnown, const tavik::LoadAverages& load);
// One of them in eight columns, after its span in minutes: "1m  0.52",
// "15m 12.0", "5m   n/a".
CString FormatShortLoad(bool bKnown, unsigned nMinutes, uint32_t hundredths);
