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

// The processors' ticks of a row, named, from those of an idle machine.
struct Ticks : CpuTicks {
    Ticks() : CpuTicks(kIdleTicks) {}
    Ticks& User(uint64_t n) { return user = n, *this; }
    Ticks& Nice(uint64_t n) { return nice = n, *this; }
    Ticks& System(uint64_t n) { return system = n, *this; }
    Ticks& Idle(uint64_t n) { return idle = n, *this; }
    Ticks& Iowait(uint64_t n) { return iowait = n, *this; }
    Ticks& Irq(uint64_t n) { return irq = n, *this; }
    Ticks& Softirq(uint64_t n) { return softirq = n, *this; }
    Ticks& Steal(uint64_t n) { return steal = n, *this; }
    Ticks& Guest(uint64_t n) { return guest = n, *this; }
};

// The machine at two moments and what the counters read at the second. A row
// names only what differs from a quiet machine: idle processors, 1 MB
// available, quiet disks that /sys tells apart, the moments a second apart.
struct SnapshotCase {
    const char* name;
    CpuTicks cpuBefore = kIdleTicks;
    CpuTicks cpuAfter = kIdleTicks;
    uint64_t availKb = 1024;  // MemAvailable at the second moment
    std::string disksBefore = kQuietDisks;
    std::string disksAfter = kQuietDisks;
    bool bWithSys = true;  // whether /sys/block is there to tell whole disks
    DWORD dwStartMs = 1000;
    DWORD dwElapsedMs = 1000;
    int nCpu = 0;
    int nAvailMb = 1;
    int nDiskBytes = 0;

    SnapshotCase& CpuBefore(const CpuTicks& ticks) { return cpuBefore = ticks, *this; }
    SnapshotCase& CpuAfter(const CpuTicks& ticks) { return cpuAfter = ticks, *this; }
    SnapshotCase& AvailKb(uint64_t n) { return availKb = n, *this; }
    SnapshotCase& DisksBefore(const std::string& text) { return disksBefore = text, *this; }
    SnapshotCase& DisksAfter(const std::string& text) { return disksAfter = text, *this; }
    SnapshotCase& WithoutSys() { return bWithSys = false, *this; }
    SnapshotCase& StartMs(DWORD dw) { return dwStartMs = dw, *this; }
    SnapshotCase& ElapsedMs(DWORD dw) { return dwElapsedMs = dw, *this; }
    SnapshotCase& ReadsCpu(int n) { return nCpu = n, *this; }
    SnapshotCase& ReadsAvailMb(int n) { return nAvailMb = n, *this; }
    SnapshotCase& ReadsDiskBytes(int n) { return nDiskBytes = n, *this; }
};
SnapshotCase Row(const char* pszName) {
    SnapshotCase c;
    c.name = pszName;
    return c;
}

const SnapshotCase kSnapshotCases[] = {
    // Busy: user, nice, system, irq, softirq and steal; idle: idle and iowait.
    Row("BusyAndIdleShares")
        .CpuAfter(Ticks()
                      .User(1300)
                      .Nice(50)
                      .System(600)
                      .Idle(8400)
                      .Iowait(600)
                      .Irq(10)
                      .Softirq(20)
                      .Steal(20))
        .AvailKb(4194304)
        .ReadsCpu(50)
        .ReadsAvailMb(4096),
    Row("PercentIsTruncated")
        .CpuAfter(Ticks().User(1100).Idle(8200))
        .AvailKb(1048575)
        .ReadsCpu(33)
        .ReadsAvailMb(1023),
    Row("AllBusy")
        .CpuAfter(Ticks().User(1900).Nice(100).System(1000))
        .AvailKb(0)
        .ReadsCpu(100)
        .ReadsAvailMb(0),
    Row("NoTicksBetween").AvailKb(2048).ReadsCpu(0).ReadsAvailMb(2),
    // Guest time is already inside user time: counted twice it would read 69.
    Row("GuestTimeCountedOnce").CpuAfter(Ticks().User(1600).Idle(8400).Guest(300)).ReadsCpu(60),
    // iowait may fall while idle rises; their sum is what counts (not 44).
    Row("IowaitFallsWhileIdleRises")
        .CpuAfter(Ticks().User(1200).Idle(8250).Iowait(450))
        .ReadsCpu(50),
    // Every counter went backwards: no rate for this interval, rather than a
    // made-up 0.
    Row("CountersWentBackwards")
        .CpuBefore(Ticks().User(5000).Nice(50).System(5000).Idle(50000).Irq(5).Softirq(5).Steal(5))
        .DisksBefore(Disks(90000, 90000, 90000, 0, 0, 0, 0))
        .ReadsCpu(FIGURE_UNKNOWN)
        .ReadsDiskBytes(FIGURE_UNKNOWN),
    // Counters that jumped further than any machine counts in a second (a
    // garbled read, a wrap): no rate either.
    Row("CountersJumped")
        .CpuAfter(Ticks().User(1000 + (uint64_t{1} << 62)))
        .DisksAfter(Disks(1000 + (uint64_t{1} << 63), 1000, 1000, 0, 0, 0, 0))
        .ReadsCpu(FIGURE_UNKNOWN)
        .ReadsDiskBytes(FIGURE_UNKNOWN),
    // sda and nvme0n1 count 2000 sectors each; the partition, loop, device
    // mapper, md and zram bytes are not counted again.
    Row("WholePhysicalDisksOnly")
        .DisksAfter(Disks(3000, 3000, 3000, 8000, 2000, 2000, 500))
        .ElapsedMs(500)
        .ReadsDiskBytes(4096000),
    // A disk whose counters were reset (replaced, or its driver reloaded):
    // what it moved is not known, so neither is the total.
    Row("OneDiskReset")
        .DisksBefore(Disks(5000, 5000, 1000, 0, 0, 0, 0))
        .DisksAfter(Disks(10, 10, 1100, 0, 0, 0, 0))
        .ReadsDiskBytes(FIGURE_UNKNOWN),
    // A disk that appears between the two moments has no interval yet.
    Row("DiskAppearsLater")
        .DisksBefore(DiskLine(8, 0, "sda", 100, 100))
        .DisksAfter(DiskLine(8, 0, "sda", 105, 105) + DiskLine(259, 0, "nvme0n1", 99999, 99999))
        .ReadsDiskBytes(5120),
    // Only disks that were not there before: no interval yet, rather than 0.
    Row("OnlyNewDisks")
        .DisksBefore(DiskLine(8, 0, "sda", 100, 100))
        .DisksAfter(DiskLine(259, 0, "nvme0n1", 99999, 99999))
        .ReadsDiskBytes(FIGURE_UNKNOWN),
    // A file with no disk's line in it is garbled, not a machine without disks.
    Row("DiskstatsGarbled").DisksAfter("garbled\n").ReadsDiskBytes(FIGURE_UNKNOWN),
    // A machine without disks moves nothing.
    Row("NoDisksAtAll").DisksBefore("").DisksAfter("").ReadsDiskBytes(0),
    // Without /sys, partitions are told by their names.
    Row("PartitionsByNameWithoutSys")
        .DisksBefore(DiskLine(8, 0, "sda", 0, 0) + DiskLine(8, 1, "sda1", 0, 0) +
                     DiskLine(8, 2, "sda2", 0, 0) + DiskLine(259, 0, "nvme0n1", 0, 0) +
                     DiskLine(259, 1, "nvme0n1p1", 0, 0) + DiskLine(179, 0, "mmcblk0", 0, 0) +
                     DiskLine(179, 1, "mmcblk0p1", 0, 0) + DiskLine(7, 0, "loop0", 0, 0))
        .DisksAfter(DiskLine(8, 0, "sda", 50, 50) + DiskLine(8, 1, "sda1", 50, 50) +
                    DiskLine(8, 2, "sda2", 50, 50) + DiskLine(259, 0, "nvme0n1", 50, 50) +
                    DiskLine(259, 1, "nvme0n1p1", 50, 50) + DiskLine(179, 0, "mmcblk0", 50, 50) +
                    DiskLine(179, 1, "mmcblk0p1", 50, 50) + DiskLine(7, 0, "loop0", 50, 50))
        .WithoutSys()
        .ElapsedMs(250)
        .ReadsDiskBytes(614400),
    // The interval is taken by unsigned subtraction across the clock's wrap.
    Row("IntervalAcrossClockWrap")
        .DisksAfter(Disks(2000, 2000, 1000, 0, 0, 0, 0))
        .StartMs(0xFFFFFF00u)
        .ElapsedMs(512)
        .ReadsDiskBytes(1000000),
    // 5.12 GB/s does not fit the long value: it is capped, not wrapped.
    Row("RateCappedAtLongMax")
        .DisksAfter(Disks(10001000, 1000, 1000, 0, 0, 0, 0))
        .ReadsDiskBytes(2147483647),
};

void PrintTo(const SnapshotCase& c, std::ostream* pOut) { *pOut << c.name; }

class SnapshotTest : public testing::TestWithParam<SnapshotCase> {};

TEST_P(SnapshotTest, ReadsTheIntervalBetweenTwoCollections) {
    const SnapshotCase& c = GetParam();
    CMessageLog messages;
    CProcFixture fixture;
    if (c.bWithSys) AddBlockDevices(fixture);

    // The opening makes the first collection; the CPU/memory page or the disk
    // page the second.
    for (const bool bDiskPage : {false, true}) {
        SCOPED_TRACE(bDiskPage ? "disk page" : "CPU/memory page");
        CScopedFakeClock clock(c.dwStartMs);
        fixture.Write("proc/stat", StatText(c.cpuBefore));
        fixture.Write("proc/meminfo", MeminfoText(kTotalKb, kTotalKb / 2));
        fixture.Write("proc/diskstats", c.disksBefore);
        CSystemCounters counters(messages.Boxes(), fixture.Machine());
        ASSERT_TRUE(counters.OpenCounters());
        int cpu = -1, avail = -1, bytes = -1;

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

// The opening collects: the first drawing of a rate shows it over the time
// since then. Sooner than RATE_SHORTEST_INTERVAL_MS after it there is no
// interval to show yet, and the rates are not known, rather than a made-up
// 0; memory reads at once.
TEST(FirstCollectionTest, TheOpeningCollects) {
    struct Case {
        DWORD dwAfterMs;  // the first sample, after the opening
        int nCpu;
        int nBytes;
    };
    const Case cases[] = {
        {0, FIGURE_UNKNOWN, FIGURE_UNKNOWN},
        {RATE_SHORTEST_INTERVAL_MS - 1, FIGURE_UNKNOWN, FIGURE_UNKNOWN},
        {RATE_SHORTEST_INTERVAL_MS, 40, 2000 * 512 * 4},
        {1000, 40, 2000 * 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dwAfterMs) + " ms after the opening");
        for (const bool bDiskPage : {false, true}) {
            CMessageLog messages;
            CProcFixture fixture;
            AddBlockDevices(fixture);
            CScopedFakeClock clock(5000);
            fixture.Write("proc/stat", StatText({1000, 0, 500, 2000, 0, 0, 0, 0, 0, 0}));
            fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 3145728));
            fixture.Write("proc/diskstats", Disks(1000000, 1000000, 1000000, 0, 0, 0, 0));
            CSystemCounters counters(messages.Boxes(), fixture.Machine());
            ASSERT_TRUE(counters.OpenCounters());
            // 40 % busy since; sda moved 2000 sectors.
            fixture.Write("proc/stat", StatText({1040, 0, 500, 2060, 0, 0, 0, 0, 0, 0}));
            fixture.Write("proc/diskstats", Disks(1002000, 1000000, 1000000, 0, 0, 0, 0));
            clock.m_clock.Advance(c.dwAfterMs);
            if (bDiskPage) {
                int bytes = -1;
                counters.SampleDisk(bytes);
                EXPECT_EQ(bytes, c.nBytes);
            } else {
                int cpu = -1, avail = -1;
                counters.SampleCpuMem(cpu, avail);
                EXPECT_EQ(cpu, c.nCpu);
                EXPECT_EQ(avail, 3072);
            }
        }
    }
}

// A collection asked for within RATE_SHORTEST_INTERVAL_MS of the last (a key
// press just after the second's redraw) is not made: the rate shown is the
// one over the interval before, not one over a few milliseconds.
TEST(LaterCollectionTest, TooSoonTheIntervalBeforeStands) {
    CMessageLog messages;
    CProcFixture fixture;
    AddBlockDevices(fixture);
    CScopedFakeClock clock(5000);
    fixture.Write("proc/stat", StatText({1000, 0, 0, 9000, 0, 0, 0, 0, 0, 0}));
    fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 3145728));
    fixture.Write("proc/diskstats", kQuietDisks);
    CSystemCounters counters(messages.Boxes(), fixture.Machine());
    ASSERT_TRUE(counters.OpenCounters());
    // A second at 30 %, then 30 ms of nothing but busy time.
    clock.m_clock.Advance(1000);
    fixture.Write("proc/stat", StatText({1030, 0, 0, 9070, 0, 0, 0, 0, 0, 0}));
    int cpu = -1, avail = -1;
    counters.SampleCpuMem(cpu, avail);
    EXPECT_EQ(cpu, 30);
    clock.m_clock.Advance(30);
    fixture.Write("proc/stat", StatText({1033, 0, 0, 9070, 0, 0, 0, 0, 0, 0}));
    fixture.Write("proc/meminfo", MeminfoText(kTotalKb, 2097152));
    counters.SampleCpuMem(cpu, avail);
    EXPECT_EQ(cpu, 30) << "over 30 ms";
    EXPECT_EQ(avail, 3072) << "the same collection's";
    // Far enough from the last: the interval since it.
    clock.m_clock.Advance(RATE_SHORTEST_INTERVAL_MS - 30);
    counters.SampleCpuMem(cpu, avail);
    EXPECT_EQ(cpu, 100);
    EXPECT_EQ(avail, 2048);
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
    CSystemCounters counters(messages.Boxes(), fixture.Machine());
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
    CSystemCounters counters(messages.Boxes(), fixture.Machine());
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
        {"the first, since the opening", kStat1.c_str(), kQuietDisks, false, 0, 1024, 0},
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

const char kGoodStat[] = "cpu  1 2 3 4 5 6 7 8 0 0\n";

// Which counters were added when the opening ended: they are added in this order.
enum AddedCounters { NONE_ADDED, CPU_ADDED, CPU_AND_MEM_ADDED, ALL_ADDED };

// The machine's files at the opening, and what the opening shows and leaves. A
// row names only what differs from a machine with all of them, on which every
// counter is added and nothing is shown.
struct OpenCase {
    const char* name;
    bool bProc = true;
    const char* pszStat = kGoodStat;  // nullptr: no /proc/stat
    MeminfoKind meminfo = MEMINFO;
    bool bDiskstats = true;
    const char* pszMessage = nullptr;  // nullptr: no message
    bool bCpuAdded = true, bMemAdded = true, bDiskAdded = true;

    OpenCase& WithoutProc() {
        bProc = false;
        pszStat = nullptr;
        meminfo = NO_MEMINFO;
        bDiskstats = false;
        return *this;
    }
    OpenCase& Stat(const char* psz) { return pszStat = psz, *this; }
    OpenCase& Meminfo(MeminfoKind kind) { return meminfo = kind, *this; }
    OpenCase& WithoutDiskstats() { return bDiskstats = false, *this; }
    // The opening fails, shows pszShown, and ends with added.
    OpenCase& Shows(const char* pszShown, AddedCounters added) {
        pszMessage = pszShown;
        bCpuAdded = added >= CPU_ADDED;
        bMemAdded = added >= CPU_AND_MEM_ADDED;
        bDiskAdded = added >= ALL_ADDED;
        return *this;
    }
};
OpenCase OpenRow(const char* pszName) {
    OpenCase c;
    c.name = pszName;
    return c;
}

const OpenCase kOpenCases[] = {
    OpenRow("AllThere"),
    OpenRow("NoProcAtAll").WithoutProc().Shows("PdhOpenQuery (Sta=c0000bc3)", NONE_ADDED),
    OpenRow("NoStatFile").Stat(nullptr).Shows("PdhAddCounter (Sta=c0000bb8)", NONE_ADDED),
    OpenRow("NoCpuLine")
        .Stat("intr 1 2 3\nctxt 4\n")
        .Shows("PdhAddCounter (Sta=c0000bb9)", NONE_ADDED),
    OpenRow("NoMeminfoFile").Meminfo(NO_MEMINFO).Shows("PdhAddCounter (Sta=c0000bb8)", CPU_ADDED),
    OpenRow("NoMemAvailable")
        .Meminfo(MEMINFO_WITHOUT_AVAILABLE)
        .Shows("PdhAddCounter (Sta=c0000bb9)", CPU_ADDED),
    OpenRow("NoDiskstatsFile")
        .WithoutDiskstats()
        .Shows("PdhAddCounter (Sta=c0000bb8)", CPU_AND_MEM_ADDED),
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

    CSystemCounters counters(messages.Boxes(), fixture.Machine());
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
        CSystemCounters counters(messages.Boxes(), fixture.Machine());
        ASSERT_TRUE(counters.OpenCounters());
        hQuery = counters.Query();
        EXPECT_EQ(PdhCollectQueryData(hQuery), ERROR_SUCCESS);
    }
    EXPECT_EQ(static_cast<DWORD>(PdhCollectQueryData(hQuery)), PDH_INVALID_HANDLE);
}

TEST(TotalMemoryTest, FromMemTotalOrZero) {
    CProcFixture fixture;
    CSystemCounters counters(tavik::SystemMessageBox, fixture.Machine());
    EXPECT_EQ(counters.TotalMemoryMB(), 0);  // no /proc/meminfo
    fixture.Write("proc/meminfo", MeminfoText(16384000, 1024));
    EXPECT_EQ(counters.TotalMemoryMB(), 16000);
    fixture.Write("proc/meminfo", MeminfoText(1048575, 1024));
    EXPECT_EQ(counters.TotalMemoryMB(), 1023);  // whole MB, truncated
}

}  // namespace
