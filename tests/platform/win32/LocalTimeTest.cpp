// GetLocalTime against the system's clock, in a time zone of the test's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <string>

#include "win32/Win32.h"

namespace {

// The time zone for one scope, and the one before put back.
class CScopedTimeZone {
public:
    explicit CScopedTimeZone(const char* pszZone) {
        if (const char* pszOld = getenv("TZ")) m_old = pszOld, m_bHadOne = true;
        setenv("TZ", pszZone, 1);
        tzset();
    }
    ~CScopedTimeZone() {
        if (m_bHadOne)
            setenv("TZ", m_old.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::string m_old;
    bool m_bHadOne = false;
};

TEST(LocalTimeTest, TheClockInTheLocalZone) {
    // Five and a half hours east of UTC, no summer time: the half hour shows
    // a zone applied, not only the hours.
    CScopedTimeZone zone("IST-5:30");
    for (int nTry = 0; nTry < 3; ++nTry) {
        const time_t before = time(nullptr);
        SYSTEMTIME local{};
        GetLocalTime(&local);
        if (time(nullptr) != before) continue;  // a second turned over: ask again
        const time_t shifted = before + 5 * 3600 + 30 * 60;
        tm utc{};
        gmtime_r(&shifted, &utc);
        EXPECT_EQ(local.wYear, utc.tm_year + 1900);
        EXPECT_EQ(local.wMonth, utc.tm_mon + 1);
        EXPECT_EQ(local.wDay, utc.tm_mday);
        EXPECT_EQ(local.wDayOfWeek, utc.tm_wday);
        EXPECT_EQ(local.wHour, utc.tm_hour);
        EXPECT_EQ(local.wMinute, utc.tm_min);
        EXPECT_EQ(local.wSecond, utc.tm_sec);
        EXPECT_LT(local.wMilliseconds, 1000);
        return;
    }
    FAIL() << "the second kept turning over";
}

}  // namespace
