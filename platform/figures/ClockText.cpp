#include "figures/ClockText.h"

namespace {

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// Past what any row holds: a pattern of many conversions stops growing here,
// so that the work is bounded whatever the pattern.
const size_t kMostRowText = 256;

bool IsLeapYear(unsigned nYear) { return (nYear % 4 == 0 && nYear % 100 != 0) || nYear % 400 == 0; }

// The day of the year, 1 to 366.
unsigned DayOfYear(const SYSTEMTIME& t) {
    static const unsigned kBefore[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    const unsigned nMonth = t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth : 1u;
    return kBefore[nMonth - 1] + t.wDay + (nMonth > 2 && IsLeapYear(t.wYear) ? 1u : 0u);
}

// n in at least nWidth digits, padded with pad.
std::string Number(unsigned n, int nWidth, char pad) {
    char digits[12];
    int nDigits = 0;
    do {
        digits[nDigits++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    std::string text(nWidth > nDigits ? static_cast<size_t>(nWidth - nDigits) : 0, pad);
    while (nDigits > 0) text += digits[--nDigits];
    return text;
}

// What one conversion writes; false for one this clock does not know.
bool Convert(char c, const SYSTEMTIME& t, std::string& out) {
    const unsigned nHour = t.wHour % 24u;
    const unsigned nHour12 = nHour % 12 == 0 ? 12 : nHour % 12;
    const char* pszDay = kDays[t.wDayOfWeek % 7];
    const char* pszMonth = kMonths[t.wMonth >= 1 && t.wMonth <= 12 ? t.wMonth - 1 : 0];
    switch (c) {
        case 'H':
            out = Number(nHour, 2, '0');
            return true;
        case 'k':
            out = Number(nHour, 2, ' ');
            return true;
        case 'I':
            out = Number(nHour12, 2, '0');
            return true;
        case 'l':
            out = Number(nHour12, 2, ' ');
            return true;
        case 'M':
            out = Number(t.wMinute % 60u, 2, '0');
            return true;
        case 'S':
            out = Number(t.wSecond % 60u, 2, '0');
            return true;
        case 'p':
            out = nHour < 12 ? "AM" : "PM";
            return true;
        case 'P':
            out = nHour < 12 ? "am" : "pm";
            return true;
        case 'Y':
            out = Number(t.wYear % 10000u, 4, '0');
            return true;
        case 'y':
            out = Number(t.wYear % 100u, 2, '0');
            return true;
        case 'C':
            out = Number(t.wYear / 100u, 2, '0');
            return true;
        case 'm':
            out = Number(t.wMonth % 100u, 2, '0');
            return true;
        case 'd':
            out = Number(t.wDay % 100u, 2, '0');
            return true;
        case 'e':
            out = Number(t.wDay % 100u, 2, ' ');
            return true;
        case 'j':
            out = Number(DayOfYear(t), 3, '0');
            return true;
        case 'a':
            out.assign(pszDay, 3);
            return true;
        case 'A':
            out = pszDay;
            return true;
        case 'b':
        case 'h':
            out.assign(pszMonth, 3);
            return true;
        case 'B':
            out = pszMonth;
            return true;
        case 'u':
            out = Number(t.wDayOfWeek % 7 == 0 ? 7u : t.wDayOfWeek % 7u, 1, '0');
            return true;
        case 'w':
            out = Number(t.wDayOfWeek % 7u, 1, '0');
            return true;
        case 't':
            out = " ";
            return true;  // a row has no tab stops
        case '%':
            out = "%";
            return true;
        default:
            return false;
    }
}

// The few conversions that stand for others.
const char* Expansion(char c) {
    switch (c) {
        case 'D':
            return "%m/%d/%y";
        case 'F':
            return "%Y-%m-%d";
        case 'T':
            return "%H:%M:%S";
        case 'R':
            return "%H:%M";
        case 'r':
            return "%I:%M:%S %p";
        default:
            return nullptr;
    }
}

void Append(std::string& row, const std::string& text) {
    if (row.size() < kMostRowText) row.append(text, 0, kMostRowText - row.size());
}
void Append(std::string& row, char c) {
    if (row.size() < kMostRowText) row += c;
}

void Expand(const char* pszPattern, const SYSTEMTIME& t, std::vector<std::string>& rows,
            size_t nMostRows) {
    std::string converted;
    for (const char* p = pszPattern; *p; ++p) {
        if (*p != '%') {
            Append(rows.back(), *p);
            continue;
        }
        const char c = p[1];
        if (c == '\0') {  // a lone % at the end stands for itself
            Append(rows.back(), '%');
            break;
        }
        ++p;
        if (c == 'n') {
            if (rows.size() >= nMostRows) break;
            rows.emplace_back();
        } else if (const char* pszExpansion = Expansion(c)) {
            Expand(pszExpansion, t, rows, nMostRows);
        } else if (Convert(c, t, converted)) {
            Append(rows.back(), converted);
        } else {
            Append(rows.back(), '%');
            Append(rows.back(), c);
        }
    }
}

}  // namespace

namespace tavik {

const char kDefaultClockPattern[] = "%H:%M:%S%n%a %Y-%m-%d";

std::vector<std::string> ClockRows(const char* pszPattern, const SYSTEMTIME& time, int nColumns,
                                   int nRows) {
    std::vector<std::string> rows;
    if (nRows <= 0) return rows;
    const size_t nWidth = nColumns > 0 ? static_cast<size_t>(nColumns) : 0;
    rows.emplace_back();
    Expand(pszPattern ? pszPattern : "", time, rows, static_cast<size_t>(nRows));
    rows.resize(static_cast<size_t>(nRows));
    for (std::string& row : rows) {
        for (char& c : row)
            if (static_cast<unsigned char>(c) < 0x20) c = ' ';  // no control codes on the panel
        if (row.size() >= nWidth) {
            row.resize(nWidth);
            continue;
        }
        const size_t nLeft = (nWidth - row.size()) / 2;
        row.insert(0, nLeft, ' ');
        row.resize(nWidth, ' ');
    }
    return rows;
}

bool ClockPatternIsTwelveHour(const char* pszPattern) {
    bool bTwelve = false, bTwentyFour = false;
    for (const char* p = pszPattern ? pszPattern : ""; *p; ++p) {
        if (*p != '%' || p[1] == '\0') continue;
        const char c = *++p;  // and %% is a percent sign, no conversion
        if (c == 'I' || c == 'l' || c == 'r') bTwelve = true;
        if (c == 'H' || c == 'k' || c == 'T' || c == 'R') bTwentyFour = true;
    }
    return bTwelve && !bTwentyFour;
}

}  // namespace tavik
