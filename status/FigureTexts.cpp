#include "status/FigureTexts.h"

namespace {

// A value in tenths as four columns: "18.3" below 100, " 183" below 1000.
CString FourColumns(uint64_t tenths) {
    CString text;
    if (tenths < 1000)
        text.Format("%2u.%u", static_cast<unsigned>(tenths / 10),
                    static_cast<unsigned>(tenths % 10));
    else
        text.Format("%4u", static_cast<unsigned>(tenths / 10));
    return text;
}

// A load average in four columns: "0.52", "12.0", " 123", "9999" at most.
CString LoadFigure(uint32_t hundredths) {
    CString text;
    if (hundredths < 1000)
        text.Format("%u.%02u", hundredths / 100, hundredths % 100);
    else if (hundredths < 10000)
        text.Format("%u.%u", hundredths / 100, hundredths / 10 % 10);
    else
        text.Format("%4u", hundredths / 100 > 9999 ? 9999u : hundredths / 100);
    return text;
}

// The temperature's figure in six columns, right-aligned: " 47.5C", "-12.3C",
// whole degrees past what tenths fit, "   n/a".
CString TemperatureFigure(bool bKnown, int tenthsC) {
    CString figure;
    if (!bKnown) {
        figure = "n/a";
    } else if (tenthsC > -1000 && tenthsC < 10000) {
        // The sign by hand: -0.5 C has no minus in its whole degrees.
        const int nAbs = tenthsC < 0 ? -tenthsC : tenthsC;
        figure.Format("%s%d.%dC", tenthsC < 0 ? "-" : "", nAbs / 10, nAbs % 10);
    } else {
        // Past what a sensor reads; whole degrees keep the row to its columns.
        const int nWhole = tenthsC / 10;
        figure.Format("%dC", nWhole < -9999 ? -9999 : nWhole > 99999 ? 99999 : nWhole);
    }
    CString text;
    text.Format("%6s", static_cast<LPCSTR>(figure));
    return text;
}

CString Row(const char* pszLabel, const CString& figure) {
    CString text;
    text.Format("%s%s", pszLabel, static_cast<LPCSTR>(figure));
    return text;
}

}  // namespace

CString FormatRate(bool bKnown, uint64_t bytesPerSecond) {
    CString text;
    if (!bKnown) {
        text.Format("%8s", "n/a");
        return text;
    }
    if (bytesPerSecond < 1000) {
        text.Format("%5uB/s", static_cast<unsigned>(bytesPerSecond));
        return text;
    }
    // The first unit in which the figure is below 1000.
    static const char* const kUnits[] = {"KB/s", "MB/s", "GB/s", "TB/s"};
    uint64_t unit = 1024;
    int nUnit = 0;
    while (nUnit < 3 && bytesPerSecond / unit >= 1000) {
        unit *= 1024;
        ++nUnit;
    }
    uint64_t tenths = bytesPerSecond / unit * 10 + bytesPerSecond % unit * 10 / unit;
    if (tenths > 99999) tenths = 99999;  // 9999TB/s: past anything a machine moves
    text.Format("%s%s", static_cast<LPCSTR>(FourColumns(tenths)), kUnits[nUnit]);
    return text;
}

CString FormatReceived(bool bKnown, uint64_t bytesPerSecond) {
    return Row("RX:", FormatRate(bKnown, bytesPerSecond));
}

CString FormatSent(bool bKnown, uint64_t bytesPerSecond) {
    return Row("TX:", FormatRate(bKnown, bytesPerSecond));
}

CString FormatShortRate(bool bKnown, uint64_t bytesPerSecond) {
    CString text;
    if (!bKnown) return CString(" n/a");
    if (bytesPerSecond < 1000) {
        text.Format("%3uB", static_cast<unsigned>(bytesPerSecond));
        return text;
    }
    // The first unit in which the figure is below 1000, as FormatRate's.
    static const char kUnits[] = {'K', 'M', 'G', 'T'};
    uint64_t unit = 1024;
    int nUnit = 0;
    while (nUnit < 3 && bytesPerSecond / unit >= 1000) {
        unit *= 1024;
        ++nUnit;
    }
    const uint64_t whole = bytesPerSecond / unit;
    if (whole >= 1000) return CString("999T");  // past anything a machine moves
    if (whole < 10)
        text.Format("%u.%u%c", static_cast<unsigned>(whole),
                    static_cast<unsigned>(bytesPerSecond % unit * 10 / unit), kUnits[nUnit]);
    else
        text.Format("%3u%c", static_cast<unsigned>(whole), kUnits[nUnit]);
    return text;
}

CString FormatShortReceived(bool bKnown, uint64_t bytesPerSecond) {
    return Row("RX:", FormatShortRate(bKnown, bytesPerSecond));
}

CString FormatShortSent(bool bKnown, uint64_t bytesPerSecond) {
    return Row("TX:", FormatShortRate(bKnown, bytesPerSecond));
}

CString FormatTemperature(bool bKnown, int tenthsC) {
    return Row("TEMP:", TemperatureFigure(bKnown, tenthsC));
}

CString FormatShortTemperature(bool bKnown, int tenthsC) {
    return Row("T:", TemperatureFigure(bKnown, tenthsC));
}

CString FormatUptime(bool bKnown, ULONGLONG seconds) {
    CString text;
    if (!bKnown) {
        text.Format("UP%14s", "n/a");
        return text;
    }
    const ULONGLONG days = seconds / 86400;
    const unsigned nHours = static_cast<unsigned>(seconds / 3600 % 24);
    const unsigned nMinutes = static_cast<unsigned>(seconds / 60 % 60);
    const unsigned nSeconds = static_cast<unsigned>(seconds % 60);
    if (days < 1000) {
        text.Format("UP%4ud %02u:%02u:%02u", static_cast<unsigned>(days), nHours, nMinutes,
                    nSeconds);
    } else {
        // Beyond 999999 days (2700 years) a clock is wrong, not the count.
        text.Format("UP%6ud %02u:%02u ", static_cast<unsigned>(days > 999999 ? 999999 : days),
                    nHours, nMinutes);
    }
    return text;
}

CString FormatUptimeDays(bool bKnown, ULONGLONG seconds) {
    if (!bKnown) return CString("UP   n/a");
    const ULONGLONG days = seconds / 86400;
    CString text;
    text.Format("UP%5ud", static_cast<unsigned>(days > 99999 ? 99999 : days));
    return text;
}

CString FormatUptimeClock(bool bKnown, ULONGLONG seconds) {
    if (!bKnown) return CString("--:--:--");
    CString text;
    text.Format("%02u:%02u:%02u", static_cast<unsigned>(seconds / 3600 % 24),
                static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
    return text;
}

CString FormatShortTime(const SYSTEMTIME& time) {
    CString text;
    text.Format("%02u:%02u:%02u", time.wHour % 24u, time.wMinute % 60u, time.wSecond % 60u);
    return text;
}

CString FormatTime(const SYSTEMTIME& time) {
    CString text;
    text.Format("    %s    ", static_cast<LPCSTR>(FormatShortTime(time)));
    return text;
}

CString FormatDate(const SYSTEMTIME& time) {
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    CString text;
    text.Format(" %s %04u-%02u-%02u ", kDays[time.wDayOfWeek % 7], time.wYear % 10000u,
                time.wMonth % 100u, time.wDay % 100u);
    return text;
}

CString FormatShortDate(const SYSTEMTIME& time) {
    static const char* const kDays[] = {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"};
    CString text;
    text.Format("%s %02u-%02u", kDays[time.wDayOfWeek % 7], time.wMonth % 100u, time.wDay % 100u);
    return text;
}

CString FormatLoad(bool bKnown, const tavik::LoadAverages& load) {
    if (!bKnown) return CString("L  n/a  n/a  n/a");
    CString text;
    text.Format("L %s %s %s", static_cast<LPCSTR>(LoadFigure(load.one)),
                static_cast<LPCSTR>(LoadFigure(load.five)),
                static_cast<LPCSTR>(LoadFigure(load.fifteen)));
    return text;
}

CString FormatShortLoad(bool bKnown, unsigned nMinutes, uint32_t hundredths) {
    CString span;
    span.Format("%um", nMinutes % 100u);
    CString text;
    text.Format("%-4s%s", static_cast<LPCSTR>(span),
                bKnown ? static_cast<LPCSTR>(LoadFigure(hundredths)) : " n/a");
    return text;
}
