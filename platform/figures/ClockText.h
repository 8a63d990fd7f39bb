// The clock's rows from a strftime pattern: the same on both systems, in
// English whatever the locale, and never longer than the panel's row.
#pragma once

#include <string>
#include <vector>

#include "win32/Win32.h"

namespace tavik {

// The clock as it has always read: the time on row 0, the date on row 1.
extern const char kDefaultClockPattern[];  // "%H:%M:%S%n%a %Y-%m-%d"

// The rows pattern gives for time, %n starting the next row: each centred in
// nColumns (the spare column on the right when it is odd), cut at nColumns
// when longer, as many rows as the pattern has (nRows at most; the rest
// blank). The default pattern gives "    12:34:56    " and
// " Sat 2026-12-19 " at 16 columns.
//
// Conversions: %H %I %M %S %p (AM/PM) %P (am/pm) %k %l (hours, blank-padded)
// %Y %y %C %m %d %e %j %a %A %b %B %h %u %w %D (%m/%d/%y) %F (%Y-%m-%d)
// %T (%H:%M:%S) %R (%H:%M) %r (%I:%M:%S %p) %%, %n and %t; any other is
// written as it stands. The week numbers (%U %V %W %G), the zone (%z %Z)
// and the seconds since 1970 (%s) are left out: a SYSTEMTIME has no zone.
std::vector<std::string> ClockRows(const char* pszPattern, const SYSTEMTIME& time, int nColumns,
                                   int nRows);

// True when pattern writes the hour on the 12-hour clock (%I, %l or %r) and
// not on the 24-hour one (%H, %k, %T, %R): the clock the user reads, which the
// big digits then show too. Neither, or both: 24 hours.
bool ClockPatternIsTwelveHour(const char* pszPattern);

}  // namespace tavik
