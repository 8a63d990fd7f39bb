// The counter query the status pages read, over our Linux PDH and fixture
// snapshots of /proc taken at two moments on a clock the test moves.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "afx/AfxMsgBox.h"
#include "status/SystemCounters.h"
#include "tests/support/CaseName.h"
#include "tests/support/FakeClock.h"
#include "tests/support/ProcFixture.h"
#include "win32/Clock.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::CpuTicks;
using tavik_test::DiskLine;
using tavik_test::MeminfoText;
using tavik_test::StatText;

// Every message box of the test, with its type, instead of stderr.
class CMessageLog {
public:
    // The message boxes of the counters built with it go here.
    tavik::ShowMessageFn Boxes() {
        return [this](LPCSTR pszText, UINT nType) {
            m_texts.emplace_back(pszText);
            m_types.push_back(nType);
            return IDOK;
        };
    }
    std::vector<std::string> m_texts;
    std::vector<UINT> m_types;
};

// A test clock for one scope.
struct CScopedFakeClock {
    explicit CScopedFakeClock(DWORD dwStartMs) : m_clock(dwStartMs) {}
    tavik_test::CFakeClock m_clock;
    tavik::CScopedClock m_scoped{&m_clock};
};

const CpuTicks kIdleTicks = {1000, 0, 500, 8000, 500, 0, 0, 0, 0, 0};
const uint64_t kTotalKb = 8388608;  // 8 GB

// A machine with two real disks, a partition of one, and the devices that pass
// on or hold no disk's bytes.
void AddBlockDevices(const CProcFixture& fixture) {
    fixture.AddWholeDisk("sda");
    fixture.AddWholeDisk("nvme0n1");
    for (const char* pszName : {"loop0", "dm-0", "md0", "zram0"}) fixture.AddVirtualDisk(pszName);
}

std::string Disks(uint64_t sda, uint64_t sda1, uint64_t nvme, uint64_t loop, uint64_t dm,
                  uint64_t md, uint64_t zram) {
    // Sectors are split between reads and writes so both are shown to count.
    return DiskLine(7, 0, "loop0", loop, 0) + DiskLine(8, 0, "sda", sda / 2, sda - sda / 2) +
           DiskLine(8, 1, "sda1", sda1 / 2, sda1 - sda1 / 2) +
           DiskLine(259, 0, "nvme0n1", nvme / 2, nvme - nvme / 2) +
           DiskLine(253, 0, "dm-0", 0, dm) + DiskLine(9, 0, "md0", md, 0) +
           DiskLine(252, 0, "zram0", 0, zram);
}
const std::string kQuietDisks = Disks(1000, 1000, 1000, 0, 0, 0, 0);

struct SnapshotCase {
    const char* name;
    CpuTicks cpuBefore;
    CpuTicks cpuAfter;
    uint64_t availKb;  // MemAvailable at the second moment
    std::string disksBefore;
    std::string disksAfter;
    bool bWithSys;  // whether /sys/block is there to tell whole disks
    DWORD dwStartMs;
    DWORD dwElapsedMs;
    int nCpu;
    int nAvailMb;
    int nDiskBytes;
};

const SnapshotCase kSnapshotCases[] = {
    // Busy: user, nice, system, irq, softirq and steal; idle: idle and iowait.
    {"BusyAndIdleShares",
     kIdleTicks,
     {1300, 50, 600, 8400, 600, 10, 20, 20, 0, 0},
     4194304,
     kQuietDisks,
     kQuietDisks,
     true,
     1000,
     1000,
     50,
     4096,
     0},
    {"PercentIsTruncated",
     kIdleTicks,
     {1100, 0, 500, 8200, 500, 0, 0, 0, 0, 0},
     1048575,
     kQuietDisks,
     kQuietDisks,
     true,
     1000,
     1000,
     33,
     1023,
     0},
    {"AllBusy",
     kIdleTicks,
     {1900, 100, 1000, 8000, 500, 0, 0, 0, 0, 0},
     0,
     kQuietDisks,
     kQuietDisks,
     true,
     1000,
     1000,
     100,
     0,
     0},
    {"NoTicksBetween", kIdleTicks, kIdleTicks, 2048, kQuietDisks, kQuietDisks, true, 1000, 1000, 0,
     2, 0},
    // Guest time is already inside user time: counted twice it would read 69.
    {"GuestTimeCountedOnce",
     kIdleTicks,
     {1600, 0, 500, 8400, 500, 0, 0, 0, 300, 0},
     1024,
     kQuietDisks,
     kQuietDisks,
     true,
     1000,
     1000,
     60,
     1,
     0},
    // iowait may fall while idle rises; their sum is what counts (not 44).
    {"IowaitFallsWhileIdleRises",
     kIdleTicks,
     {1200, 0, 500, 8250, 450, 0, 0, 0, 0, 0},
     1024,
     kQuietDisks,
     kQuietDisks,
     true,
     1000,
     1000,
     50,
     1,
     0},
    // Every counter went backwards: no rate for this interval, rather than a
    // made-up 0.
    {"CountersWentBackwards",
     {5000, 50, 5000, 50000, 500, 5, 5, 5, 0, 0},
     kIdleTicks,
     1024,
     Disks(90000, 90000, 90000, 0, 0, 0, 0),
     kQuietDisks,
     true,
     1000,
     1000,
     FIGURE_UNKNOWN,
     1,
     FIGURE_UNKNOWN},
    // Counters that jumped further than any machine counts in a second (a
    // garbled read, a wrap): no rate either.
    {"CountersJumped",
     kIdleTicks,
     {1000 + (uint64_t{1} << 62), 0, 500, 8000, 500, 0, 0, 0, 0, 0},
     1024,
     kQuietDisks,
     Disks(1000 + (uint64_t{1} << 63), 1000, 1000, 0, 0, 0, 0),
     true,
     1000,
     1000,
     FIGURE_UNKNOWN,
     1,
     FIGURE_UNKNOWN},
    // sda and nvme0n1 count 2000 sectors each; the partition, loop, device
    // mapper, md and zram bytes are not counted again.
    {"WholePhysicalDisksOnly", kIdleTicks, kIdleTicks, 1024, kQuietDisks,
     Disks(3000, 3000, 3000, 8000, 2000, 2000, 500), true, 1000, 500, 0, 1, 4096000},
    // A disk whose counters were reset (replaced, or its driver reloaded):
    // what it moved is not known, so neither is the total.
    {"OneDiskReset", kIdleTicks, kIdleTicks, 1024, Disks(5000, 5000, 1000, 0, 0, 0, 0),
     Disks(10, 10, 1100, 0, 0, 0, 0), true, 1000, 1000, 0, 1, FIGURE_UNKNOWN},
    // A disk that appears between the two moments has no interval yet.
    {"DiskAppearsLater", kIdleTicks, kIdleTicks, 1024, DiskLine(8, 0, "sda", 100, 100),
     DiskLine(8, 0, "sda", 105, 105) + DiskLine(259, 0, "nvme0n1", 99999, 99999), true, 1000, 1000,
     0, 1, 5120},
    // Without /sys, partitions are told by their names.
    {"PartitionsByNameWithoutSys", kIdleTicks, kIdleTicks, 1024,
     DiskLine(8, 0, "sda", 0, 0) + DiskLine(8, 1, "sda1", 0, 0) + DiskLine(8, 2, "sda2", 0, 0) +
         DiskLine(259, 0, "nvme0n1", 0, 0) + DiskLine(259, 1, "nvme0n1p1", 0, 0) +
         DiskLine(179, 0, "mmcblk0", 0, 0) + DiskLine(179, 1, "mmcblk0p1", 0, 0) +
         DiskLine(7, 0, "loop0", 0, 0),
     DiskLine(8, 0, "sda", 50, 50) + DiskLine(8, 1, "sda1", 50, 50) +
         DiskLine(8, 2, "sda2", 50, 50) + DiskLine(259, 0, "nvme0n1", 50, 50) +
         DiskLine(259, 1, "nvme0n1p1", 50, 50) + DiskLine(179, 0, "mmcblk0", 50, 50) +
         DiskLine(179, 1, "mmcblk0p1", 50, 50) + DiskLine(7, 0, "loop0", 50, 50),
     false, 1000, 250, 0, 1, 614400},
    // The interval is taken by unsigned subtraction across the clock's wrap.
    {"IntervalAcrossClockWrap", kIdleTicks, kIdleTicks, 1024, kQuietDisks,
     Disks(2000, 2000, 1000, 0, 0, 0, 0), true, 0xFFFFFF00u, 512, 0, 1, 1000000},
    // 5.12 GB/s does not fit the long value: it is capped, not wrapped.
    {"RateCappedAtLongMax", kIdleTicks, kIdleTicks, 1024, kQuietDisks,
     Disks(10001000, 1000, 1000, 0, 0, 0, 0), true, 1000, 1000, 0, 1, 2147483647},
};

void PrintTo(const SnapshotCase& c, std::ostream* pOut) { *pOut << c.name; }

class SnapshotTest : public testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotTest, ReadsTheIntervalBetweenTwoCollections) {
    const SnapshotCase& c = GetParam();
    CMessageLog messages;
    CProcFixture fixture;
    if (c.bWithSys) AddBlockDevices(fixture);

    // The CPU/memory page and the disk page each make the second collection once.
    for (const bool bDiskPage : {false, true}) {
        SCOPED_TRACE(bDiskPage ? "disk page" : "CPU/memory page");
        CScopedFakeClock clock(c.dwStartMs);
        fixture.Write("proc/stat", StatText(c.cpuBefore));
        fixture.Write("proc/meminfo", MeminfoText(kTotalKb, kTotalKb / 2));
        fixture.Write("proc/diskstats", c.disksBefore);
        CSystemCounters counters(messages.Boxes());
        ASSERT_TRUE(counters.OpenCounters());
        int cpu = -1, avail = -1, bytes = -1;
        if (bDiskPage)
            counters.SampleDisk(bytes);
        else
            counters.SampleCpuMem(cpu, avail);

        fixture.Write("proc/stat", StatText(c.cpuAfter));
        fixture.Write("proc/meminfo", MeminfoText(kTotalKb, c.availKb));
        fixture.Write("proc/diskstats", c.disksAfter);
        clock.m_clock.Advance(c.dwElapsedMs);
        if (bDiskPage) {
            counters.SampleDisk(bytes);
            EXPECT_EQ(bytes, c.nDiskBytes);
        } else {
            counters.SampleCpuMem(cpu, avail);
            EXPECT_EQ(cpu, c.nCpu);
            EXPECT_EQ(avail, c.nAvailMb);
        }
    }
    EXPECT_TRUE(messages.m_texts.empty());
}

INSTANTIATE_TEST_SUITE_P(Snapshots, SnapshotTest, testing::ValuesIn(kSnapshotCases),
                         tavik_test::CaseName<SnapshotCase>);

// One collection gives no interval: the rate counters' reads fail, and what the
// page shows is 0, not whatever the value record held. Memory reads at once.
TEST(FirstCollectionTest, RatesReadZeroAndMemoryReadsAtOnce) {
    CMessageLog messages;
    CProcFixture fixture;
    AddBlockDevices(fixture);
    CScopedFakeClock clock(5000);
    fixture.Write("proc/stat", StatText({1000, 0, 500, 2000, 0, 0, 0, 0, 0, 0}));
    fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 3145728));
    fixture.Write("proc/diskstats", Disks(1000000, 1000000, 1000000, 0, 0, 0, 0));

    {
        CSystemCounters counters(messages.Boxes());
        ASSERT_TRUE(counters.OpenCounters());
        int cpu = -1, avail = -1;
        counters.SampleCpuMem(cpu, avail);
        EXPECT_EQ(cpu, 0);
        EXPECT_EQ(avail, 3072);
    }
    {
        CSystemCounters counters(messages.Boxes());
        ASSERT_TRUE(counters.OpenCounters());
        int bytes = -1;
        counters.SampleDisk(bytes);
        EXPECT_EQ(bytes, 0);
    }
}

// The block devices, and the three files of a machine at rest with availKb free.
void WriteMachineAtRest(const CProcFixture& fixture, uint64_t availKb) {
    AddBlockDevices(fixture);
    fixture.Write("proc/stat", StatText(kIdleTicks));
    fixture.Write("proc/meminfo", MeminfoText(kTotalKb, availKb));
    fixture.Write("proc/diskstats", kQuietDisks);
}

// Each sample collects all three counters, so the disk page's first rate covers
// the time since the CPU/memory page's collection.
TEST(FirstCollectionTest, RateCoversTheOtherPagesCollection) {
    CMessageLog messages;
    CProcFixture fixture;
    CScopedFakeClock clock(5000);
    WriteMachineAtRest(fixture, 1024);
    CSystemCounters counters(messages.Boxes());
    ASSERT_TRUE(counters.OpenCounters());
    int cpu = -1, avail = -1, bytes = -1;
    counters.SampleCpuMem(cpu, avail);

    fixture.Write("proc/diskstats", Disks(1000 + 4000, 1000, 1000, 0, 0, 0, 0));
    clock.m_clock.Advance(2000);
    counters.SampleDisk(bytes);
    EXPECT_EQ(bytes, 4000 * 512 / 2);
}

// After a collection that could not be read, or whose counters went back or
// jumped, the figures are not known until an interval is whole again: then
// the rates start again from the latest sample.
TEST(LaterCollectionTest, AFigureNotReadIsUnknownAndItsRateStartsAgain) {
    CMessageLog messages;
    CProcFixture fixture;
    CScopedFakeClock clock(5000);
    WriteMachineAtRest(fixture, 1048576);
    CSystemCounters counters(messages.Boxes());
    ASSERT_TRUE(counters.OpenCounters());

    // Each step is one page's collection, a second after the one before.
    struct Step {
        const char* what;
        const char* pszStat;  // nullptr: none of the files can be read
        std::string diskstats;
        bool bDiskPage;
        int nCpu, nAvailMb;  // on the CPU/memory page
        int nBytes;          // on the disk page
    };
    const std::string kStat1 = StatText({1000, 0, 500, 8000, 500, 0, 0, 0, 0, 0});
    const std::string kStat2 = StatText({1500, 0, 500, 8500, 500, 0, 0, 0, 0, 0});
    const std::string kStat3 = StatText({1600, 0, 500, 8900, 500, 0, 0, 0, 0, 0});
    const std::string kStatBack = StatText({10, 0, 5, 80, 5, 0, 0, 0, 0, 0});
    const std::string kSdaMoved = Disks(3000, 1000, 1000, 0, 0, 0, 0);
    const std::string kNvmeMoved = Disks(1000, 1000, 3000, 0, 0, 0, 0);
    const Step steps[] = {
        {"the first, with no interval", kStat1.c_str(), kQuietDisks, false, 0, 1024, 0},
        {"the files gone", nullptr, "", false, FIGURE_UNKNOWN, FIGURE_UNKNOWN, 0},
        {"back, half an interval", kStat2.c_str(), kQuietDisks, false, FIGURE_UNKNOWN, 1024, 0},
        {"whole again", kStat3.c_str(), kQuietDisks, false, 20, 1024, 0},
        {"the disk page", kStat3.c_str(), kSdaMoved, true, 0, 0, 1024000},
        {"a disk reset", kStat3.c_str(), kQuietDisks, true, 0, 0, FIGURE_UNKNOWN},
        {"counting from the disk's reset", kStat3.c_str(), kNvmeMoved, true, 0, 0, 1024000},
        {"the processors' counters reset", kStatBack.c_str(), kNvmeMoved, false, FIGURE_UNKNOWN,
         1024, 0},
        {"counting from their reset", kStat1.c_str(), kNvmeMoved, false, 15, 1024, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clock.m_clock.Advance(1000);
        if (step.pszStat) {
            fixture.Write("proc/stat", step.pszStat);
            fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 1048576));
            fixture.Write("proc/diskstats", step.diskstats);
        } else {
            for (const char* pszFile : {"proc/stat", "proc/meminfo", "proc/diskstats"})
                fixture.Remove(pszFile);
        }
        if (step.bDiskPage) {
            int bytes = -1;
            counters.SampleDisk(bytes);
            EXPECT_EQ(bytes, step.nBytes);
        } else {
            int cpu = -1, avail = -1;
            counters.SampleCpuMem(cpu, avail);
            EXPECT_EQ(cpu, step.nCpu);
            EXPECT_EQ(avail, step.nAvailMb);
        }
    }
    EXPECT_TRUE(messages.m_texts.empty());
}

enum MeminfoKind { NO_MEMINFO, MEMINFO_WITHOUT_AVAILABLE, MEMINFO };

struct OpenCase {
    const char* name;
    bool bProc;
    const char* pszStat;  // nullptr: no /proc/stat
    MeminfoKind meminfo;
    bool bDiskstats;
    const char* pszMessage;  // nullptr: no message
    bool bCpuAdded, bMemAdded, bDiskAdded;
};

const char kGoodStat[] = "cpu  1 2 3 4 5 6 7 8 0 0\n";

const OpenCase kOpenCases[] = {
    {"AllThere", true, kGoodStat, MEMINFO, true, nullptr, true, true, true},
    {"NoProcAtAll", false, nullptr, NO_MEMINFO, false, "PdhOpenQuery (Sta=c0000bc3)", false, false,
     false},
    {"NoStatFile", true, nullptr, MEMINFO, true, "PdhAddCounter (Sta=c0000bb8)", false, false,
     false},
    {"NoCpuLine", true, "intr 1 2 3\nctxt 4\n", MEMINFO, true, "PdhAddCounter (Sta=c0000bb9)",
     false, false, false},
    {"NoMeminfoFile", true, kGoodStat, NO_MEMINFO, true, "PdhAddCounter (Sta=c0000bb8)", true,
     false, false},
    {"NoMemAvailable", true, kGoodStat, MEMINFO_WITHOUT_AVAILABLE, true,
     "PdhAddCounter (Sta=c0000bb9)", true, false, false},
    {"NoDiskstatsFile", true, kGoodStat, MEMINFO, false, "PdhAddCounter (Sta=c0000bb8)", true, true,
     false},
};

void PrintTo(const OpenCase& c, std::ostream* pOut) { *pOut << c.name; }

class OpenTest : public testing::TestWithParam<OpenCase> {};

// The first failure is shown once, with its status in eight lower-case hex
// digits; the counters after it are not added; the query, once opened, stays
// open until it is closed.
TEST_P(OpenTest, ShowsTheFirstFailureOnce) {
    const OpenCase& c = GetParam();
    CMessageLog messages;
    CProcFixture fixture(c.bProc);
    if (c.pszStat) fixture.Write("proc/stat", c.pszStat);
    if (c.meminfo == MEMINFO) fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 1024));
    if (c.meminfo == MEMINFO_WITHOUT_AVAILABLE)
        fixture.Write("proc/meminfo", "MemTotal: 1000 kB\nMemFree: 500 kB\n");
    if (c.bDiskstats) fixture.Write("proc/diskstats", kQuietDisks);

    CSystemCounters counters(messages.Boxes());
    const BOOL bOpened = counters.OpenCounters();
    EXPECT_EQ(bOpened, c.pszMessage ? FALSE : TRUE);
    if (c.pszMessage) {
        ASSERT_EQ(messages.m_texts.size(), 1u);
        EXPECT_EQ(messages.m_texts[0], c.pszMessage);
        EXPECT_EQ(messages.m_types[0], static_cast<UINT>(MB_OK));
    } else {
        EXPECT_TRUE(messages.m_texts.empty());
    }
    EXPECT_EQ(counters.HasCpuCounter(), c.bCpuAdded);
    EXPECT_EQ(counters.HasMemCounter(), c.bMemAdded);
    EXPECT_EQ(counters.HasDiskCounter(), c.bDiskAdded);

    const PDH_HQUERY hQuery = counters.Query();
    EXPECT_EQ(hQuery != nullptr, c.bProc);
    if (hQuery) {
        // Open: a collection is not refused for the handle (an empty query has no data).
        EXPECT_NE(static_cast<DWORD>(PdhCollectQueryData(hQuery)), PDH_INVALID_HANDLE);
    }
    counters.CloseCounters();
    EXPECT_EQ(counters.Query(), nullptr);
    if (hQuery) {
        EXPECT_EQ(static_cast<DWORD>(PdhCollectQueryData(hQuery)), PDH_INVALID_HANDLE);
    }
    EXPECT_EQ(messages.m_texts.size(), c.pszMessage ? 1u : 0u);  // closing shows nothing
}

INSTANTIATE_TEST_SUITE_P(OpenFailures, OpenTest, testing::ValuesIn(kOpenCases),
                         tavik_test::CaseName<OpenCase>);

TEST(CloseTest, DestructorClosesTheQuery) {
    CMessageLog messages;
    CProcFixture fixture;
    fixture.Write("proc/stat", kGoodStat);
    fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 1024));
    fixture.Write("proc/diskstats", kQuietDisks);
    PDH_HQUERY hQuery = nullptr;
    {
        CSystemCounters counters(messages.Boxes());
        ASSERT_TRUE(counters.OpenCounters());
        hQuery = counters.Query();
        EXPECT_EQ(PdhCollectQueryData(hQuery), ERROR_SUCCESS);
    }
    EXPECT_EQ(static_cast<DWORD>(PdhCollectQueryData(hQuery)), PDH_INVALID_HANDLE);
}

TEST(TotalMemoryTest, FromMemTotalOrZero) {
    CProcFixture fixture;
    CSystemCounters counters;
    EXPECT_EQ(counters.TotalMemoryMB(), 0);  // no /proc/meminfo
    fixture.Write("proc/meminfo", MeminfoText(16384000, 1024));
    EXPECT_EQ(counters.TotalMemoryMB(), 16000);
    fixture.Write("proc/meminfo", MeminfoText(1048575, 1024));
    EXPECT_EQ(counters.TotalMemoryMB(), 1023);  // whole MB, truncated
}

}  // namespace
