// The texts of the figures on the pages to come, by value: each keeps to its
// columns whatever the figure, and a figure not known reads n/a.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "status/FigureTexts.h"

namespace {

std::string Text(const CString& text) { return static_cast<LPCSTR>(text); }

const uint64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024, kTB = kGB * 1024;

struct RateCase {
    bool bKnown;
    uint64_t bytes;
    const char* pszReceived;
};

const RateCase kRateCases[] = {
    {true, 0, "RX:    0B/s"},
    {true, 999, "RX:  999B/s"},
    // KB/s from 1000 B/s on, tenths below 100, truncated as the memory row is.
    {true, 1000, "RX: 0.9KB/s"},
    {true, 10 * kKB - 1, "RX: 9.9KB/s"},
    {true, 18 * kMB + 340 * kKB, "RX:18.3MB/s"},
    {true, 100 * kMB, "RX: 100MB/s"},
    {true, 183 * kMB + 900 * kKB, "RX: 183MB/s"},
    {true, 999 * kMB + 1023 * kKB, "RX: 999MB/s"},
    {true, 1000 * kMB, "RX: 0.9GB/s"},
    {true, 1228 * kMB, "RX: 1.1GB/s"},
    {true, 12 * kTB, "RX:12.0TB/s"},
    {true, UINT64_MAX, "RX:9999TB/s"},
    {false, 12345, "RX:     n/a"},
};

TEST(FigureTextsTest, NetworkRates) {
    for (const RateCase& c : kRateCases) {
        const std::string received = Text(FormatReceived(c.bKnown, c.bytes));
        const std::string sent = Text(FormatSent(c.bKnown, c.bytes));
        SCOPED_TRACE(received);
        EXPECT_EQ(received.size(), 11u);
        EXPECT_EQ(received, c.pszReceived);
        EXPECT_EQ(sent, "TX:" + received.substr(3));
    }
}

// The four-column rate of the narrow texts, as the memory row reads: tenths
// below ten of a unit, whole units above, truncated.
struct ShortRateCase {
    bool bKnown;
    uint64_t bytes;
    const char* pszReceived;
};

const ShortRateCase kShortRateCases[] = {
    {true, 0, "RX:  0B"},
    {true, 999, "RX:999B"},
    {true, 1000, "RX:0.9K"},
    {true, 10 * kKB - 1, "RX:9.9K"},
    {true, 10 * kKB, "RX: 10K"},
    {true, 999 * kKB + 1023, "RX:999K"},
    {true, 1000 * kKB, "RX:0.9M"},
    {true, 5 * kMB, "RX:5.0M"},
    {true, 183 * kMB + 900 * kKB, "RX:183M"},
    {true, 1228 * kMB, "RX:1.1G"},
    {true, 12 * kTB, "RX: 12T"},
    {true, 999 * kTB, "RX:999T"},
    {true, UINT64_MAX, "RX:999T"},
    {false, 12345, "RX: n/a"},
};

TEST(FigureTextsTest, ShortNetworkRates) {
    for (const ShortRateCase& c : kShortRateCases) {
        const std::string received = Text(FormatShortReceived(c.bKnown, c.bytes));
        SCOPED_TRACE(received);
        EXPECT_EQ(received, c.pszReceived);
        EXPECT_EQ(Text(FormatShortSent(c.bKnown, c.bytes)), "TX:" + received.substr(3));
        EXPECT_EQ(Text(FormatShortRate(c.bKnown, c.bytes)), received.substr(3));
    }
}

struct TemperatureCase {
    bool bKnown;
    int nTenths;
    const char* pszText;
};

const TemperatureCase kTemperatureCases[] = {
    {true, 475, "TEMP: 47.5C"},       {true, 0, "TEMP:  0.0C"},
    {true, -5, "TEMP: -0.5C"},        {true, -123, "TEMP:-12.3C"},
    {true, -999, "TEMP:-99.9C"},      {true, 1050, "TEMP:105.0C"},
    {true, 9999, "TEMP:999.9C"},      {true, -1500, "TEMP: -150C"},
    {true, 10000, "TEMP: 1000C"},     {true, INT32_MIN, "TEMP:-9999C"},
    {true, INT32_MAX, "TEMP:99999C"}, {false, 475, "TEMP:   n/a"},
};

TEST(FigureTextsTest, Temperature) {
    for (const TemperatureCase& c : kTemperatureCases) {
        SCOPED_TRACE(c.nTenths);
        EXPECT_EQ(Text(FormatTemperature(c.bKnown, c.nTenths)), c.pszText);
        // The narrow text: the same figure after a shorter name.
        EXPECT_EQ(Text(FormatShortTemperature(c.bKnown, c.nTenths)),
                  "T:" + std::string(c.pszText).substr(5));
    }
}

struct UptimeCase {
    bool bKnown;
    ULONGLONG seconds;
    const char* pszText;
};

const UptimeCase kUptimeCases[] = {
    {true, 0, "UP   0d 00:00:00"},
    {true, 3 * 86400 + 4 * 3600 + 5 * 60 + 6, "UP   3d 04:05:06"},
    {true, 999 * 86400ull + 86399, "UP 999d 23:59:59"},
    {true, 1234 * 86400ull + 4 * 3600 + 5 * 60 + 6, "UP  1234d 04:05 "},
    {true, 999999 * 86400ull + 23 * 3600 + 59 * 60, "UP999999d 23:59 "},
    {false, 5, "UP           n/a"},
};

TEST(FigureTextsTest, Uptime) {
    for (const UptimeCase& c : kUptimeCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Text(FormatUptime(c.bKnown, c.seconds)), c.pszText);
    }
}

// The uptime in eight columns twice: the days, then the time of the day with
// its seconds, at every count.
TEST(FigureTextsTest, NarrowUptime) {
    struct Case {
        bool bKnown;
        ULONGLONG seconds;
        const char *pszDays, *pszClock;
    };
    const Case cases[] = {
        {true, 0, "UP    0d", "00:00:00"},
        {true, 3 * 86400 + 4 * 3600 + 5 * 60 + 6, "UP    3d", "04:05:06"},
        {true, 1234 * 86400ull + 86399, "UP 1234d", "23:59:59"},
        {true, 99999 * 86400ull, "UP99999d", "00:00:00"},
        {true, ULLONG_MAX, "UP99999d", "07:00:15"},
        {false, 5, "UP   n/a", "--:--:--"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(Text(FormatUptimeDays(c.bKnown, c.seconds)), c.pszDays);
        EXPECT_EQ(Text(FormatUptimeClock(c.bKnown, c.seconds)), c.pszClock);
    }
}

TEST(FigureTextsTest, TimeAndDate) {
    SYSTEMTIME time{};
    time.wYear = 2026;
    time.wMonth = 12;
    time.wDayOfWeek = 6;
    time.wDay = 19;
    time.wHour = 7;
    time.wMinute = 5;
    time.wSecond = 9;
    EXPECT_EQ(Text(FormatTime(time)), "    07:05:09    ");
    EXPECT_EQ(Text(FormatDate(time)), " Sat 2026-12-19 ");
    EXPECT_EQ(Text(FormatShortTime(time)), "07:05:09");
    EXPECT_EQ(Text(FormatShortDate(time)), "Sa 12-19");
    time.wDayOfWeek = 0;
    time.wHour = 23;
    time.wMinute = 59;
    time.wSecond = 59;
    time.wMonth = 1;
    time.wDay = 1;
    EXPECT_EQ(Text(FormatTime(time)), "    23:59:59    ");
    EXPECT_EQ(Text(FormatDate(time)), " Sun 2026-01-01 ");
    EXPECT_EQ(Text(FormatShortDate(time)), "Su 01-01");
}

struct LoadCase {
    bool bKnown;
    tavik::LoadAverages load;
    const char* pszText;
};

const LoadCase kLoadCases[] = {
    {true, {52, 107, 1200}, "L 0.52 1.07 12.0"},
    {true, {0, 999, 1000}, "L 0.00 9.99 10.0"},
    {true, {9999, 10000, 12345}, "L 99.9  100  123"},
    {true, {999999, UINT32_MAX, 0}, "L 9999 9999 0.00"},
    {false, {52, 107, 1200}, "L  n/a  n/a  n/a"},
};

TEST(FigureTextsTest, Load) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(Text(FormatLoad(c.bKnown, c.load)), c.pszText);
        // Each figure in eight columns after its span, as the full row has it.
        const std::string row = c.pszText;
        EXPECT_EQ(Text(FormatShortLoad(c.bKnown, 1, c.load.one)), "1m  " + row.substr(2, 4));
        EXPECT_EQ(Text(FormatShortLoad(c.bKnown, 5, c.load.five)), "5m  " + row.substr(7, 4));
        EXPECT_EQ(Text(FormatShortLoad(c.bKnown, 15, c.load.fifteen)), "15m " + row.substr(12, 4));
    }
}

// Every row of sixteen columns keeps to them; a text of fewer would leave the
// end of the one before on the panel.
TEST(FigureTextsTest, FullRowsFillTheRow) {
    SYSTEMTIME time{};
    const tavik::LoadAverages load;
    for (const std::string& row :
         {Text(FormatUptime(true, 0)), Text(FormatUptime(true, 86400ull * 5000)),
          Text(FormatUptime(true, ULLONG_MAX)), Text(FormatUptime(false, 0)),
          Text(FormatTime(time)), Text(FormatDate(time)), Text(FormatLoad(true, load)),
          Text(FormatLoad(false, load))})
        EXPECT_EQ(row.size(), 16u) << '"' << row << '"';
}

}  // namespace
