// The clock's rows from strftime patterns, from a table of times and
// patterns, and the default against the clock page's own texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "figures/ClockText.h"
#include "status/FigureTexts.h"

namespace {

// Sat 2026-12-19 23:04:05; and a morning in a leap year.
const SYSTEMTIME kEvening = {2026, 12, 6, 19, 23, 4, 5, 0};
const SYSTEMTIME kMorning = {2024, 3, 0, 3, 0, 7, 9, 0};

struct ClockCase {
    const char* pszPattern;
    SYSTEMTIME time;
    int nColumns, nRows;
    std::vector<std::string> rows;
};

const ClockCase kCases[] = {
    {"%H:%M:%S%n%a %Y-%m-%d", kEvening, 16, 2, {"    23:04:05    ", " Sat 2026-12-19 "}},
    {"%H:%M:%S%n%a %Y-%m-%d",
     kEvening,
     20,
     4,
     {"      23:04:05      ", "   Sat 2026-12-19   ", std::string(20, ' '), std::string(20, ' ')}},
    // 12 hours: midnight is 12 AM, and the blank-padded forms.
    {"%I:%M %p", kMorning, 16, 1, {"    12:07 AM    "}},
    {"%l:%M%P", kEvening, 12, 1, {"  11:04pm   "}},  // the spare column on the right
    {"%k|%l", kMorning, 8, 1, {"  0|12  "}},
    {"%r", kEvening, 16, 1, {"  11:04:05 PM   "}},
    // The date as the user writes it.
    {"%d.%m.%y%n%e %B", kMorning, 10, 2, {" 03.03.24 ", "  3 March "}},
    {"%A %j", kMorning, 16, 1, {"   Sunday 063   "}},  // 31 + 29 + 3: a leap year
    {"%D %F %R", kEvening, 30, 1, {"  12/19/26 2026-12-19 23:04   "}},
    {"%b %h %C %u %w", kMorning, 16, 1, {" Mar Mar 20 7 0 "}},
    // Too long for the row: cut at its last column, never wrapped.
    {"%A %d %B %Y", kEvening, 16, 1, {"Saturday 19 Dece"}},
    // More rows than the panel has: the rest are dropped.
    {"a%nb%nc", kEvening, 3, 2, {" a ", " b "}},
    // What is no conversion stands as written; a tab is a blank.
    {"%Q 100%% %", kEvening, 10, 1, {"%Q 100% % "}},
    {"%H%t%M", kEvening, 5, 1, {"23 04"}},
    {"", kEvening, 4, 2, {"    ", "    "}},
};

TEST(ClockTextTest, RowsFromPatterns) {
    for (const ClockCase& c : kCases) {
        SCOPED_TRACE(std::string("'") + c.pszPattern + "' at " + std::to_string(c.nColumns));
        EXPECT_EQ(tavik::ClockRows(c.pszPattern, c.time, c.nColumns, c.nRows), c.rows);
    }
}

// However many conversions a pattern holds, a row is the panel's width.
TEST(ClockTextTest, LongPatternsAreBounded) {
    std::string pattern;
    for (int i = 0; i < 5000; ++i) pattern += "%A%B%r";
    const std::vector<std::string> rows = tavik::ClockRows(pattern.c_str(), kEvening, 20, 2);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "SaturdayDecember11:0");
    EXPECT_EQ(rows[1], std::string(20, ' '));
}

// The default reads as the clock page always has, for every hour and a
// spread of days.
TEST(ClockTextTest, DefaultIsTheClockPagesText) {
    for (WORD wHour = 0; wHour < 24; ++wHour) {
        for (WORD wDay = 0; wDay < 7; ++wDay) {
            const SYSTEMTIME time = {static_cast<WORD>(1999 + wDay * 13),
                                     static_cast<WORD>(1 + wHour % 12),
                                     wDay,
                                     static_cast<WORD>(1 + wHour + wDay),
                                     wHour,
                                     static_cast<WORD>(wHour * 2 + wDay),
                                     static_cast<WORD>(59 - wHour),
                                     0};
            SCOPED_TRACE(static_cast<LPCSTR>(FormatDate(time)));
            const std::vector<std::string> rows =
                tavik::ClockRows(tavik::kDefaultClockPattern, time, 16, 2);
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[0], static_cast<LPCSTR>(FormatTime(time)));
            EXPECT_EQ(rows[1], static_cast<LPCSTR>(FormatDate(time)));
        }
    }
}

// Which clock a pattern reads the hour on: the big digits follow it.
TEST(ClockTextTest, TwelveHourPatterns) {
    const struct {
        const char* pszPattern;
        bool bTwelve;
    } kPatterns[] = {
        {"%I:%M %p", true}, {"%l:%M", true},       {"%r%n%d/%m", true}, {"%H:%M", false},
        {"%k:%M", false},   {"%T", false},         {"%R %p", false},    {"%I %H", false},
        {"100%%I", false},  {"%%%I", true},        {"%", false},        {"", false},
        {"%a %d", false},   {"%l:%M%P%n%F", true},
    };
    for (const auto& c : kPatterns) {
        SCOPED_TRACE(c.pszPattern);
        EXPECT_EQ(tavik::ClockPatternIsTwelveHour(c.pszPattern), c.bTwelve);
    }
    EXPECT_FALSE(tavik::ClockPatternIsTwelveHour(nullptr));
}

}  // namespace
