// Our Linux PDH against what Windows' PDH documents: counter paths and their
// statuses, handles, and when a value can be read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdh/Pdh.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::CpuTicks;
using tavik_test::DiskLine;
using tavik_test::MeminfoText;
using tavik_test::NetDevText;
using tavik_test::StatText;

const char kCpuPath[] = "\\Processor(_Total)\\% Processor Time";
const char kMemPath[] = "\\Memory\\Available MBytes";
const char kDiskPath[] = "\\PhysicalDisk(_Total)\\Disk Bytes/sec";
const char kReceivedPath[] = "\\Network Interface(*)\\Bytes Received/sec";
const char kSentPath[] = "\\Network Interface(*)\\Bytes Sent/sec";

DWORD AsDword(PDH_STATUS status) { return static_cast<DWORD>(status); }

class PdhTest : public testing::Test {
protected:
    PdhTest() {
        m_fixture.Write("proc/stat", StatText({100, 0, 100, 800, 0, 0, 0, 0, 0, 0}));
        m_fixture.Write("proc/meminfo", MeminfoText(4194304, 2097152));
        m_fixture.AddWholeDisk("sda");
        m_fixture.Write("proc/diskstats", DiskLine(8, 0, "sda", 1000, 1000));
        m_fixture.Write("proc/net/dev", NetDevText({{"lo", 5000, 5000}, {"eth0", 1000, 2000}}));
    }
    ~PdhTest() override {
        if (m_hQuery) PdhCloseQuery(m_hQuery);
    }
    void Open() { ASSERT_EQ(tavik::OpenQuery(m_fixture.Machine(), &m_hQuery), ERROR_SUCCESS); }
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
    {kReceivedPath, ERROR_SUCCESS},
    {kSentPath, ERROR_SUCCESS},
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
    {"\\Network Interface(_Total)\\Bytes Received/sec", PDH_CSTATUS_NO_COUNTER},
    {"\\Network Interface(eth0)\\Bytes Sent/sec", PDH_CSTATUS_NO_COUNTER},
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

// Each of a counter's two samples keeps its own text of the file, however
// long: a machine of many processors writes a /proc/stat longer than the
// first read's room, and longer again at the next sample.
TEST_F(PdhTest, RateOverSamplesLongerThanTheFirstRead) {
    const auto statText = [](const CpuTicks& ticks, int nCpus) {
        std::string text = StatText(ticks);
        for (int i = 0; i < nCpus; ++i)
            text += "cpu" + std::to_string(i) + " 123456 0 654321 9876543 0 0 0 0 0 0\n";
        return text;
    };
    m_fixture.Write("proc/stat", statText({100, 0, 100, 800, 0, 0, 0, 0, 0, 0}, 400));
    Open();
    PDH_HCOUNTER hCpu = Add(kCpuPath);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    m_fixture.Write("proc/stat", statText({400, 0, 100, 900, 0, 0, 0, 0, 0, 0}, 2000));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    PDH_FMT_COUNTERVALUE value;
    ASSERT_EQ(Read(hCpu, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 75);
    m_fixture.Write("proc/stat", statText({400, 0, 100, 1300, 0, 0, 0, 0, 0, 0}, 10));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(Read(hCpu, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 0);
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

// The instances of a wildcard counter, as PdhGetFormattedCounterArrayA gives
// them: "name=value" for each, "name=?" for one without a valid value.
std::string Instances(PDH_HCOUNTER hCounter, DWORD dwFormat, PDH_STATUS& status) {
    DWORD dwSize = 0, dwCount = 0;
    status = PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount, nullptr);
    if (AsDword(status) != PDH_MORE_DATA) return "";
    std::vector<PDH_FMT_COUNTERVALUE_ITEM_A> buffer(dwSize / sizeof(PDH_FMT_COUNTERVALUE_ITEM_A) +
                                                    1);
    const DWORD dwNeeded = dwSize;
    // One byte short is still too small.
    dwSize = dwNeeded - 1;
    if (AsDword(PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount,
                                             buffer.data())) != PDH_MORE_DATA)
        return "short buffer taken";
    dwSize = dwNeeded;
    status = PdhGetFormattedCounterArrayA(hCounter, dwFormat, &dwSize, &dwCount, buffer.data());
    if (status != ERROR_SUCCESS) return "";
    std::string text;
    for (DWORD i = 0; i < dwCount; ++i) {
        const PDH_FMT_COUNTERVALUE& value = buffer[i].FmtValue;
        const bool bValid =
            value.CStatus == PDH_CSTATUS_VALID_DATA || value.CStatus == PDH_CSTATUS_NEW_DATA;
        text += std::string(text.empty() ? "" : " ") + buffer[i].szName + "=" +
                (!bValid ? std::string("?")
                         : std::to_string(dwFormat == PDH_FMT_LONG ? value.longValue
                                                                   : value.largeValue));
    }
    return text;
}

// Each interface but loopback is an instance with its rate over the last two
// samples, in name order; one that is not in both adds nothing yet.
TEST_F(PdhTest, NetworkRatesPerInterface) {
    Open();
    PDH_HCOUNTER hReceived = Add(kReceivedPath), hSent = Add(kSentPath);
    PDH_STATUS status;
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "");
    EXPECT_EQ(AsDword(status), PDH_INVALID_DATA);  // one sample is no rate

    m_fixture.Write(
        "proc/net/dev",
        NetDevText({{"wlan0", 7, 7}, {"lo", 9000, 9000}, {"eth0", 1000 + 500000, 2000 + 250}}));
    m_clock.Advance(500);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=1000000");
    EXPECT_EQ(Instances(hSent, PDH_FMT_LONG, status), "eth0=500");

    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 1000 + 500000, 2000 + 250},
                                                {"wlan0", 7 + 300, 7 + 3000}}));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=0 wlan0=300");
    EXPECT_EQ(Instances(hSent, PDH_FMT_LARGE, status), "eth0=0 wlan0=3000");
}

// A count that goes backwards (the interface was taken down and up again, or
// a 32-bit count wrapped) gives no rate for that interval, rather than a
// made-up one; the next interval starts from the new count.
TEST_F(PdhTest, NetworkCountGoingBackwardsRestartsItsRate) {
    Open();
    PDH_HCOUNTER hReceived = Add(kReceivedPath);
    PDH_STATUS status;
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 4294967000ull, 0}, {"eth1", 100, 0}}));
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 704, 0}, {"eth1", 1100, 0}}));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=? eth1=1000");
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 1704, 0}, {"eth1", 1100, 0}}));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=1000 eth1=0");
}

// A long holds about 2 GB/s; a 64-bit read holds what a 100 Gbit/s link does.
TEST_F(PdhTest, NetworkRatesPastALong) {
    Open();
    PDH_HCOUNTER hReceived = Add(kReceivedPath);
    PDH_STATUS status;
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    m_fixture.Write("proc/net/dev", NetDevText({{"eth0", 1000 + 12500000000ull, 2000}}));
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LARGE, status), "eth0=12500000000");
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=2147483647");
}

// A wildcard counter is read as instances, a single one as one value.
TEST_F(PdhTest, WildcardCountersAreReadAsInstances) {
    Open();
    PDH_HCOUNTER hReceived = Add(kReceivedPath), hDisk = Add(kDiskPath);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    PDH_FMT_COUNTERVALUE value;
    EXPECT_EQ(AsDword(Read(hReceived, value)), PDH_INVALID_ARGUMENT);
    DWORD dwSize = 0, dwCount = 0;
    EXPECT_EQ(
        AsDword(PdhGetFormattedCounterArrayA(hDisk, PDH_FMT_LONG, &dwSize, &dwCount, nullptr)),
        PDH_INVALID_ARGUMENT);
    EXPECT_EQ(
        AsDword(PdhGetFormattedCounterArrayA(hReceived, 0x00000200, &dwSize, &dwCount, nullptr)),
        PDH_INVALID_ARGUMENT);  // PDH_FMT_DOUBLE is not served
    EXPECT_EQ(
        AsDword(PdhGetFormattedCounterArrayA(m_hQuery, PDH_FMT_LONG, &dwSize, &dwCount, nullptr)),
        PDH_INVALID_HANDLE);
    PDH_STATUS status;
    EXPECT_EQ(Instances(hReceived, PDH_FMT_LONG, status), "eth0=0");
}

// A collection samples every counter of the query, as Windows' PDH does,
// whether or not its value is read: the disk's rate read after collections
// that read only the CPU covers the last interval, not the time since the
// disk's value was read last. And a file whose text turns out garbled when
// the value is read at last fails that read only.
TEST_F(PdhTest, EveryCollectionSamplesCountersNotRead) {
    Open();
    PDH_HCOUNTER hCpu = Add(kCpuPath);
    PDH_HCOUNTER hDisk = Add(kDiskPath);
    PDH_FMT_COUNTERVALUE value;
    for (int i = 1; i <= 4; ++i) {
        m_fixture.Write("proc/diskstats", DiskLine(8, 0, "sda", 1000 + 1000 * i, 1000));
        m_fixture.Write("proc/stat",
                        StatText({100u + 50u * i, 0, 100, 800u + 50u * i, 0, 0, 0, 0, 0, 0}));
        m_clock.Advance(1000);
        ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
        if (i >= 2) {
            ASSERT_EQ(Read(hCpu, value), ERROR_SUCCESS);
            EXPECT_EQ(value.longValue, 50);
        }
    }
    ASSERT_EQ(Read(hDisk, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 1000 * 512);  // a thousand sectors in the last second

    m_fixture.Write("proc/stat", "garbled\n");
    m_clock.Advance(1000);
    ASSERT_EQ(PdhCollectQueryData(m_hQuery), ERROR_SUCCESS);
    ASSERT_EQ(Read(hDisk, value), ERROR_SUCCESS);
    EXPECT_EQ(value.longValue, 0);
    EXPECT_EQ(AsDword(Read(hCpu, value)), PDH_INVALID_DATA);
}

}  // namespace
