// Our Linux PDH against what Windows' PDH documents: counter paths and their
// statuses, handles, and when a value can be read.
#include <gtest/gtest.h>

#include <string>

#include "pdh/Pdh.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::DiskLine;
using tavik_test::MeminfoText;
using tavik_test::StatText;

const char kCpuPath[] = "\\Processor(_Total)\\% Processor Time";
const char kMemPath[] = "\\Memory\\Available MBytes";
const char kDiskPath[] = "\\PhysicalDisk(_Total)\\Disk Bytes/sec";

DWORD AsDword(PDH_STATUS status) { return static_cast<DWORD>(status); }

class PdhTest : public testing::Test {
protected:
    PdhTest() {
        m_fixture.Write("proc/stat", StatText({100, 0, 100, 800, 0, 0, 0, 0, 0, 0}));
        m_fixture.Write("proc/meminfo", MeminfoText(4194304, 2097152));
        m_fixture.AddWholeDisk("sda");
        m_fixture.Write("proc/diskstats", DiskLine(8, 0, "sda", 1000, 1000));
    }
    ~PdhTest() override {
        if (m_hQuery) PdhCloseQuery(m_hQuery);
    }
    void Open() { ASSERT_EQ(PdhOpenQueryA(nullptr, 0, &m_hQuery), ERROR_SUCCESS); }
    PDH_HCOUNTER Add(const char* pszPath) {
        PDH_HCOUNTER hCounter = nullptr;
        EXPECT_EQ(PdhAddCounterA(m_hQuery, pszPath, 0, &hCounter), ERROR_SUCCESS) << pszPath;
        return hCounter;
    }
    // A read whose record starts out holding a marker, so a failed read is seen
    // to leave the value alone.
    PDH_STATUS Read(PDH_HCOUNTER hCounter, PDH_FMT_COUNTERVALUE& value) {
        value.CStatus = 0xDEADBEEF;
        value.longValue = 4242;
        return PdhGetFormattedCounterValue(hCounter, PDH_FMT_LONG, nullptr, &value);
    }

    tavik_test::CFakeClock m_clock{1000};
    tavik::CScopedClock m_scopedClock{&m_clock};
    CProcFixture m_fixture;
    PDH_HQUERY m_hQuery = nullptr;
};

struct PathCase {
    const char* pszPath;
    DWORD dwStatus;
};

// The three paths the program adds are served, exactly as it spells them;
// every other path is refused alike, however near it comes: this PDH parses no
// paths, folds no case and knows no machines or other instances.
const PathCase kPathCases[] = {
    {kCpuPath, ERROR_SUCCESS},
    {kMemPath, ERROR_SUCCESS},
    {kDiskPath, ERROR_SUCCESS},
    {"\\PROCESSOR(_total)\\% processor time", PDH_CSTATUS_NO_COUNTER},
    {"", PDH_CSTATUS_NO_COUNTER},
    {"Processor(_Total)\\% Processor Time", PDH_CSTATUS_NO_COUNTER},
    {"\\Processor(_Total\\% Processor Time", PDH_CSTATUS_NO_COUNTER},
    {"\\Memory", PDH_CSTATUS_NO_COUNTER},
    {"\\Memory\\", PDH_CSTATUS_NO_COUNTER},
    {"\\Memory\\Available MBytes ", PDH_CSTATUS_NO_COUNTER},
    {"\\\\otherpc\\Memory\\Available MBytes", PDH_CSTATUS_NO_COUNTER},
    // Only _Total: another instance, or an instance of an object that has none.
    {"\\Processor(0)\\% Processor Time", PDH_CSTATUS_NO_COUNTER},
    {"\\Memory(x)\\Available MBytes", PDH_CSTATUS_NO_COUNTER},
    {"\\Network Interface(*)\\Bytes Total/sec", PDH_CSTATUS_NO_COUNTER},
    {"\\Processor(_Total)\\% Idle Time", PDH_CSTATUS_NO_COUNTER},
    {"\\Memory\\Available Bytes", PDH_CSTATUS_NO_COUNTER},
    {"\\PhysicalDisk(_Total)\\Disk Read Bytes/sec", PDH_CSTATUS_NO_COUNTER},
};

// Our counters have only their English names, so the English entry point and
// the program's way in (which takes it) answer as PdhAddCounterA does.
TEST_F(PdhTest, AddCounterStatusFollowsThePath) {
    Open();
    const struct {
        const char* pszName;
        PDH_STATUS(WINAPI* pfnAdd)(PDH_HQUERY, LPCSTR, DWORD_PTR, PDH_HCOUNTER*);
    } entries[] = {{"PdhAddCounterA", PdhAddCounterA},
                   {"PdhAddEnglishCounterA", PdhAddEnglishCounterA},
                   {"tavik::AddEnglishCounter", tavik::AddEnglishCounter}};
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.pszName);
        for (const PathCase& c : kPathCases) {
            PDH_HCOUNTER hCounter = nullptr;
            EXPECT_EQ(AsDword(entry.pfnAdd(m_hQuery, c.pszPath, 0, &hCounter)), c.dwStatus)
                << '"' << c.pszPath << '"';
            EXPECT_EQ(hCounter != nullptr, c.dwStatus == ERROR_SUCCESS) << '"' << c.pszPath << '"';
        }
    }
}

TEST_F(PdhTest, InvalidHandlesAndArgumentsAreRefused) {
    Open();
    PDH_HCOUNTER hCounter = Add(kMemPath);
    PDH_FMT_COUNTERVALUE value;

    EXPECT_EQ(AsDword(PdhOpenQueryA(nullptr, 0, nullptr)), PDH_INVALID_ARGUMENT);
    // Only real-time queries: a log file to read from is not an argument it takes.
    PDH_HQUERY hLog = nullptr;
    EXPECT_EQ(AsDword(PdhOpenQueryA("counters.blg", 0, &hLog)), PDH_INVALID_ARGUMENT);
    EXPECT_EQ(hLog, nullptr);

    EXPECT_EQ(AsDword(PdhAddCounterA(nullptr, kMemPath, 0, &hCounter)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(PdhAddCounterA(m_hQuery, nullptr, 0, &hCounter)), PDH_INVALID_ARGUMENT);
    EXPECT_EQ(AsDword(PdhAddCounterA(m_hQuery, kMemPath, 0, nullptr)), PDH_INVALID_ARGUMENT);
    // A counter is not a query, nor a query a counter.
    EXPECT_EQ(AsDword(PdhCollectQueryData(hCounter)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(Read(m_hQuery, value)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(PdhCollectQueryData(nullptr)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(PdhGetFormattedCounterValue(hCounter, PDH_FMT_LONG, nullptr, nullptr)),
              PDH_INVALID_ARGUMENT);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(AsDword(PdhGetFormattedCounterValue(hCounter, 0x00000200, nullptr, &value)),
              PDH_INVALID_ARGUMENT);  // PDH_FMT_DOUBLE is not served

    // Closing frees the query and its counters, once.
    EXPECT_EQ(PdhCloseQuery(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(AsDword(PdhCloseQuery(m_hQuery)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(PdhCollectQueryData(m_hQuery)), PDH_INVALID_HANDLE);
    EXPECT_EQ(AsDword(Read(hCounter, value)), PDH_INVALID_HANDLE);
    m_hQuery = nullptr;
}

TEST_F(PdhTest, EmptyQueryHasNoData) {
    Open();
    EXPECT_EQ(AsDword(PdhCollectQueryData(m_hQuery)), PDH_NO_DATA);
}

TEST_F(PdhTest, ValuesNeedOneSampleAndRatesTwo) {
    Open();
    PDH_HCOUNTER hCpu = Add(kCpuPath), hMem = Add(kMemPath), hDisk = Add(kDiskPath);
    PDH_FMT_COUNTERVALUE value;

    // Before any collection nothing reads, and the value is left as it was.
    for (PDH_HCOUNTER hCounter : {hCpu, hMem, hDisk}) {
        EXPECT_EQ(AsDword(Read(hCounter, value)), PDH_INVALID_DATA);
        EXPECT_EQ(value.CStatus, PDH_CSTATUS_INVALID_DATA);
        EXPECT_EQ(value.longValue, 4242);
    }

    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(Read(hMem, value), ERROR_SUCCESS);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_NEW_DATA);
    EXPECT_EQ(value.longValue, 2048);
    ASSERT_EQ(Read(hMem, value), ERROR_SUCCESS);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_VALID_DATA);  // read again, nothing new
    for (PDH_HCOUNTER hCounter : {hCpu, hDisk}) {
        EXPECT_EQ(AsDword(Read(hCounter, value)), PDH_INVALID_DATA);
        EXPECT_EQ(value.CStatus, PDH_CSTATUS_INVALID_DATA);
        EXPECT_EQ(value.longValue, 4242);
    }

    m_fixture.Write("proc/stat", StatText({400, 0, 100, 900, 0, 0, 0, 0, 0, 0}));
    m_fixture.Write("proc/diskstats", DiskLine(8, 0, "sda", 1500, 1500));
    m_clock.Advance(250);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(Read(hCpu, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 75);
    ASSERT_EQ(Read(hDisk, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 1000 * 512 * 4);
}

TEST_F(PdhTest, RateNeedsTimeBetweenItsSamples) {
    Open();
    PDH_HCOUNTER hDisk = Add(kDiskPath);
    PDH_FMT_COUNTERVALUE value;
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);  // same millisecond
    EXPECT_EQ(AsDword(Read(hDisk, value)), PDH_INVALID_DATA);
    EXPECT_EQ(value.CStatus, PDH_CSTATUS_INVALID_DATA);
}

// A file that cannot be read at one collection spoils that sample; a rate then
// needs two good samples again.
TEST_F(PdhTest, UnreadableSampleNeedsTwoGoodOnesAgain) {
    Open();
    PDH_HCOUNTER hCpu = Add(kCpuPath), hMem = Add(kMemPath);
    PDH_FMT_COUNTERVALUE value;
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    m_fixture.Remove("proc/stat");
    m_fixture.Remove("proc/meminfo");
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(AsDword(Read(hCpu, value)), PDH_INVALID_DATA);
    EXPECT_EQ(AsDword(Read(hMem, value)), PDH_INVALID_DATA);

    m_fixture.Write("proc/stat", StatText({200, 0, 100, 900, 0, 0, 0, 0, 0, 0}));
    m_fixture.Write("proc/meminfo", MeminfoText(4194304, 1048576));
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(AsDword(Read(hCpu, value)), PDH_INVALID_DATA);
    ASSERT_EQ(Read(hMem, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 1024);

    m_fixture.Write("proc/stat", StatText({300, 0, 100, 1000, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(Read(hCpu, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 50);
}

// On a kernel without MemAvailable (before 3.14) the memory counter is there
// all the same, and reads the estimate: MemFree + Buffers + Cached.
TEST_F(PdhTest, MemoryWithoutMemAvailableReadsTheEstimate) {
    m_fixture.Write("proc/meminfo",
                    "MemTotal:        4194304 kB\nMemFree:         1048576 kB\n"
                    "Buffers:          524288 kB\nCached:          1048576 kB\n"
                    "SwapCached:            0 kB\n");
    Open();
    PDH_HCOUNTER hMem = Add(kMemPath);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    PDH_FMT_COUNTERVALUE value;
    ASSERT_EQ(Read(hMem, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 2560);
}

}  // namespace
