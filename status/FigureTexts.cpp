#include "status/FigureTexts.h"

#include "status/TextBuilder.h"

namespace {

// The first of KB, MB, GB and TB in which a rate is below 1000 (TB past that).
struct RateUnit {
    uint64_t bytes;
    char cLetter;
};

RateUnit UnitOf(uint64_t bytesPerSecond) {
    static const char kLetters[] = {'K', 'M', 'G', 'T'};
    RateUnit unit = {1024, kLetters[0]};
    for (int n = 1; n < 4 && bytesPerSecond / unit.bytes >= 1000; ++n)
        unit = {unit.bytes * 1024, kLetters[n]};
    return unit;
}

// The label, then the rate as add writes it.
template <size_t N>
CString LabelledRate(const char (&label)[N], void (*add)(CTextBuilder&, bool, uint64_t),
                     bool bKnown, uint64_t bytesPerSecond) {
    CTextBuilder text;
    add(text.Add(label), bKnown, bytesPerSecond);
    return text.Text();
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
CString TemperatureFigure(bool bKnown, int tenthsC, char cUnit) {
    CString figure;
    if (!bKnown) {
        figure = "n/a";
    } else if (tenthsC > -1000 && tenthsC < 10000) {
        // The sign by hand: -0.5 C has no minus in its whole degrees.
        const int nAbs = tenthsC < 0 ? -tenthsC : tenthsC;
        figure.Format("%s%d.%d%c", tenthsC < 0 ? "-" : "", nAbs / 10, nAbs % 10, cUnit);
    } else {
        // Past what a sensor reads; whole degrees keep the row to its columns.
        const int nWhole = tenthsC / 10;
        figure.Format("%d%c", nWhole < -9999 ? -9999 : nWhole > 99999 ? 99999 : nWhole, cUnit);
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

void AddRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond) {
    if (!bKnown) {
        text.Add("     n/a");
        return;
    }
    if (bytesPerSecond < 1000) {
        text.AddNumber(static_cast<int>(bytesPerSecond), 5).Add("B/s");
        return;
    }
    const RateUnit unit = UnitOf(bytesPerSecond);
    uint64_t tenths =
        bytesPerSecond / unit.bytes * 10 + bytesPerSecond % unit.bytes * 10 / unit.bytes;
    if (tenths > 99999) tenths = 99999;  // 9999TB/s: past anything a machine moves
    // Four columns: "18.3" below 100, " 183" below 1000.
    if (tenths < 1000)
        text.AddNumber(static_cast<int>(tenths / 10), 2)
            .Add('.')
            .Add(static_cast<char>('0' + tenths % 10));
    else
        text.AddNumber(static_cast<int>(tenths / 10), 4);
    text.Add(unit.cLetter).Add("B/s");
}

CString FormatRate(bool bKnown, uint64_t bytesPerSecond) {
    CTextBuilder text;
    AddRate(text, bKnown, bytesPerSecond);
    return text.Text();
}

CString FormatReceived(bool bKnown, uint64_t bytesPerSecond) {
    return LabelledRate("RX:", AddRate, bKnown, bytesPerSecond);
}

CString FormatSent(bool bKnown, uint64_t bytesPerSecond) {
    return LabelledRate("TX:", AddRate, bKnown, bytesPerSecond);
}

void AddShortRate(CTextBuilder& text, bool bKnown, uint64_t bytesPerSecond) {
    if (!bKnown) {
        text.Add(" n/a");
        return;
    }
    if (bytesPerSecond < 1000) {
        text.AddNumber(static_cast<int>(bytesPerSecond), 3).Add('B');
        return;
    }
    const RateUnit unit = UnitOf(bytesPerSecond);
    const uint64_t whole = bytesPerSecond / unit.bytes;
    if (whole >= 1000) {
        text.Add("999T");  // past anything a machine moves
    } else if (whole < 10) {
        text.AddNumber(static_cast<int>(whole), 0)
            .Add('.')
            .AddNumber(static_cast<int>(bytesPerSecond % unit.bytes * 10 / unit.bytes), 0)
            .Add(unit.cLetter);
    } else {
        text.AddNumber(static_cast<int>(whole), 3).Add(unit.cLetter);
    }
}

CString FormatShortRate(bool bKnown, uint64_t bytesPerSecond) {
    CTextBuilder text;
    AddShortRate(text, bKnown, bytesPerSecond);
    return text.Text();
}

CString FormatShortReceived(bool bKnown, uint64_t bytesPerSecond) {
    return LabelledRate("RX:", AddShortRate, bKnown, bytesPerSecond);
}

CString FormatShortSent(bool bKnown, uint64_t bytesPerSecond) {
    return LabelledRate("TX:", AddShortRate, bKnown, bytesPerSecond);
}

CString FormatTemperature(bool bKnown, int tenths, char cUnit) {
    return Row("TEMP:", TemperatureFigure(bKnown, tenths, cUnit));
}

CString FormatShortTemperature(bool bKnown, int tenths, char cUnit) {
    return Row("T:", TemperatureFigure(bKnown, tenths, cUnit));
}

CString FormatGpuTemperature(bool bKnown, int tenths, char cUnit, bool bShort) {
    return Row(bShort ? "G:" : "GPU:", TemperatureFigure(bKnown, tenths, cUnit));
}

CString FormatGpuLoad(bool bKnown, int percent, bool bShort) {
    CString figure;
    if (!bKnown)
        figure = "n/a";
    else
        figure.Format("%d%%", percent < 0 ? 0 : percent > 100 ? 100 : percent);
    CString text;
    text.Format(bShort ? "L:%6s" : "LOAD:%5s", static_cast<LPCSTR>(figure));
    return text;
}

CString FormatBatteryCharge(bool bKnown, int percent) {
    CString text;
    if (!bKnown)
        text = "BAT: n/a";
    else
        text.Format("BAT:%3d%%", percent < 0 ? 0 : percent > 100 ? 100 : percent);
    return text;
}

CString FormatBatteryState(bool bKnown, tavik::BatteryState::Status status, bool bShort) {
    const char* pszLong = "No battery";
    const char* pszShort = "None";
    if (bKnown) {
        switch (status) {
            case tavik::BatteryState::Charging:
                pszLong = pszShort = "Charging";
                break;
            case tavik::BatteryState::Discharging:
                pszLong = "Discharging";
                pszShort = "On batt.";
                break;
            case tavik::BatteryState::Full:
                pszLong = pszShort = "Full";
                break;
            case tavik::BatteryState::NotCharging:
                pszLong = "Not charging";
                pszShort = "Idle";
                break;
            case tavik::BatteryState::Unknown:
                pszLong = pszShort = "Unknown";
                break;
        }
    }
    CString text;
    text.Format(bShort ? "%-8s" : "%-12s", bShort ? pszShort : pszLong);
    return text;
}

CString FormatMountFill(const std::string& name, bool bKnown, int percent, int nNameColumns) {
    std::string shown = name.empty() ? std::string("/") : name;
    const size_t nRoom = nNameColumns > 1 ? static_cast<size_t>(nNameColumns) : 1;
    if (shown.size() > nRoom) shown = "~" + shown.substr(shown.size() - (nRoom - 1));
    CString figure;
    if (!bKnown)
        figure = "n/a";
    else
        figure.Format("%d%%", percent < 0 ? 0 : percent > 100 ? 100 : percent);
    CString text;
    text.Format("%-*s%5s", static_cast<int>(nRoom), shown.c_str(), static_cast<LPCSTR>(figure));
    return text;
}

CString FormatProcess(const tavik::ProcessUse& process, bool bByMemory, int nColumns) {
    CString figure;
    if (bByMemory) {
        figure.Format("%5s", static_cast<LPCSTR>(FormatShortRate(true, process.residentBytes)));
    } else {
        const int nTenths = process.cpuTenths < 0 ? 0 : process.cpuTenths;
        if (nTenths < 1000)
            figure.Format("%2d.%d%%", nTenths / 10, nTenths % 10);
        else
            figure.Format("%4d%%", nTenths / 10 > 9999 ? 9999 : nTenths / 10);
    }
    const int nName = nColumns - 6 > 1 ? nColumns - 6 : 1;
    // A process names itself: what the panel would take for a glyph or a
    // sign of its own shows as '?'.
    std::string name = process.name;
    for (char& c : name)
        if (c < 0x20 || c > 0x7E) c = '?';
    CString text;
    text.Format("%-*.*s %s", nName, nName, name.c_str(), static_cast<LPCSTR>(figure));
    return text;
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
