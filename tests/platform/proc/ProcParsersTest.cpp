// The parsers of the kernel's files, as tables of text and the figures in it.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "proc/ProcParsers.h"

namespace {

struct CpuCase {
    const char* pszName;
    const char* pszText;
    bool bParsed;
    uint64_t busy, idle;
};

const CpuCase kCpuCases[] = {
    // Busy: user, nice, system, irq, softirq, steal; idle: idle, iowait; the
    // guest times are inside user and nice already.
    {"TenFields", "cpu  100 20 30 400 50 6 7 8 90 10\ncpu0 1 1 1 1 1 1 1 1 1 1\n", true, 171, 450},
    {"SevenFieldsOfKernelsBefore2_6_11", "cpu 1 2 3 4 5 6 7\n", true, 19, 9},
    {"FourFieldsOfKernels2_4", "cpu 1 2 3 4\n", true, 6, 4},
    {"NotTheFirstLine", "intr 5 6\ncpu  1 1 1 1 0 0 0 0 0 0\n", true, 3, 1},
    {"AfterAProcessorsLine", "cpu0 9 9 9 9\ncpu  1 1 1 1\n", true, 3, 1},
    {"TabsAndRunsOfBlanks", "cpu \t1\t\t2          3 \t 4\n", true, 6, 4},
    {"NoNewlineAtTheEnd", "cpu  1 2 3 4 5", true, 6, 9},
    {"TooFewFields", "cpu  1 2 3\n", false, 0, 0},
    {"NotNumbers", "cpu  a b c d\n", false, 0, 0},
    {"PerProcessorLinesOnly", "cpu0 1 2 3 4\ncpu1 1 2 3 4\n", false, 0, 0},
    {"Empty", "", false, 0, 0},
};

// Numbers of every length, where the line goes on after them and where the
// text ends with their last digit; past 20 digits the value wraps round, as
// the kernel never writes it.
TEST(ProcParsersTest, CpuLineNumbersOfEveryLength) {
    const std::string digits = "98765432109876543210987654321";
    for (size_t nDigits = 1; nDigits <= digits.size(); ++nDigits) {
        SCOPED_TRACE(nDigits);
        const std::string number = digits.substr(0, nDigits);
        uint64_t value = 0;
        for (char c : number) value = value * 10 + static_cast<uint64_t>(c - '0');
        tavik::CpuTimes times;
        ASSERT_TRUE(tavik::ParseCpuLine("cpu  " + number + " 1 2 3 4 5 6 7 8 9\n", times));
        EXPECT_EQ(times.busy, value + 1 + 2 + 5 + 6 + 7);
        EXPECT_EQ(times.idle, 3u + 4u);
        ASSERT_TRUE(tavik::ParseCpuLine("cpu 1 2 3 " + number, times));
        EXPECT_EQ(times.busy, 1u + 2u + 3u);
        EXPECT_EQ(times.idle, value);
        // A digit straight after it is part of it; anything else ends it.
        ASSERT_TRUE(tavik::ParseCpuLine("cpu 1 2 3 " + number + "7x 5 5 5 5\n", times));
        EXPECT_EQ(times.idle, value * 10 + 7);
        EXPECT_FALSE(tavik::ParseCpuLine("cpu 1 2 " + number + "x 4\n", times));
    }
}

TEST(ProcParsersTest, CpuLine) {
    for (const CpuCase& c : kCpuCases) {
        SCOPED_TRACE(c.pszName);
        tavik::CpuTimes times;
        ASSERT_EQ(tavik::ParseCpuLine(c.pszText, times), c.bParsed);
        if (!c.bParsed) continue;
        EXPECT_EQ(times.busy, c.busy);
        EXPECT_EQ(times.idle, c.idle);
    }
}

// The start of /proc/meminfo as kernels print it, before and since 3.14.
const char kMeminfo3_13[] =
    "MemTotal:        8054712 kB\n"
    "MemFree:          913204 kB\n"
    "Buffers:          281864 kB\n"
    "Cached:          3409816 kB\n"
    "SwapCached:            0 kB\n"
    "Active:          4412552 kB\n";
const char kMeminfo6_1[] =
    "MemTotal:       16318424 kB\n"
    "MemFree:         1187440 kB\n"
    "MemAvailable:   11094552 kB\n"
    "Buffers:          615552 kB\n"
    "Cached:          9327764 kB\n"
    "SwapCached:         2048 kB\n";

struct MeminfoCase {
    const char* pszName;
    const char* pszText;
    bool bParsed;
    uint64_t totalKb, availableKb;
};

const MeminfoCase kMeminfoCases[] = {
    {"MemAvailable", kMeminfo6_1, true, 16318424, 11094552},
    // Without MemAvailable: MemFree + Buffers + Cached.
    {"EstimateBefore3_14", kMeminfo3_13, true, 8054712, 913204 + 281864 + 3409816},
    {"EstimateNeedsBuffers", "MemTotal: 1000 kB\nMemFree: 500 kB\nCached: 100 kB\n", false, 0, 0},
    {"EstimateNeedsCached", "MemTotal: 1000 kB\nMemFree: 500 kB\nBuffers: 100 kB\n", false, 0, 0},
    {"EstimateNeedsMemFree", "MemTotal: 1000 kB\nBuffers: 100 kB\nCached: 100 kB\n", false, 0, 0},
    {"NoMemTotal", "MemFree: 500 kB\nMemAvailable: 600 kB\n", false, 0, 0},
    // A key is the whole name before the colon.
    {"KeyIsTheWholeName",
     "MemTotalX: 5 kB\nMemTotal: 100 kB\nMemAvailableNot: 1 kB\nMemAvailable: 50 kB\n", true, 100,
     50},
    {"ValueNotANumber", "MemTotal: many kB\nMemAvailable: 50 kB\n", false, 0, 0},
    {"NothingAvailable", "MemTotal: 100 kB\nMemAvailable: 0 kB\n", true, 100, 0},
    // A container's figures may say more is available than there is.
    {"AvailableCappedAtTotal", "MemTotal: 100 kB\nMemAvailable: 150 kB\n", true, 100, 100},
    {"EstimateCappedAtTotal", "MemTotal: 100 kB\nMemFree: 60 kB\nBuffers: 30 kB\nCached: 30 kB",
     true, 100, 100},
    // Read once through: the keys in any order, a key's first line counts,
    // and the estimate's keys are read only when MemAvailable is no number.
    {"OtherOrder", "Cached: 7 kB\nMemAvailable: 50 kB\nMemFree: 9 kB\nMemTotal: 100 kB\n", true,
     100, 50},
    {"FirstLineOfAKey", "MemTotal: 100 kB\nMemTotal: 200 kB\nMemAvailable: 50 kB\n", true, 100, 50},
    {"FirstLineOfAnEstimatesKey",
     "MemTotal: 100 kB\nMemFree: 10 kB\nMemFree: 30 kB\nBuffers: 1 kB\nCached: 2 kB\n", true, 100,
     13},
    {"AvailableNotANumberReadsTheEstimate",
     "MemFree: 10 kB\nBuffers: 1 kB\nMemTotal: 100 kB\nMemAvailable: - kB\nCached: 2 kB\n", true,
     100, 13},
    {"TotalNotANumberAfterAvailable", "MemAvailable: 50 kB\nMemTotal: x kB\n", false, 0, 0},
    {"KeyWithoutAValue", "MemAvailable: 50 kB\nMemTotal:", false, 0, 0},
    {"TabsNoBlankAndNoNewline", "MemTotal:\t\t100 kB\nMemAvailable:50", true, 100, 50},
    {"BlanksLongerThanAWord",
     "MemTotal:                      1234567890123 kB\nMemAvailable:                 "
     "             987654321 kB\n",
     true, 1234567890123, 987654321},
    {"Empty", "", false, 0, 0},
};

TEST(ProcParsersTest, Meminfo) {
    for (const MeminfoCase& c : kMeminfoCases) {
        SCOPED_TRACE(c.pszName);
        tavik::MemoryFigures memory;
        ASSERT_EQ(tavik::ParseMeminfo(c.pszText, memory), c.bParsed);
        if (!c.bParsed) continue;
        EXPECT_EQ(memory.totalKb, c.totalKb);
        EXPECT_EQ(memory.availableKb, c.availableKb);
    }
}

typedef std::vector<std::pair<std::string, uint64_t>> Disks;

struct DiskstatsCase {
    const char* pszName;
    const char* pszText;
    Disks disks;  // name and sectors read plus written, in the file's order
};

const DiskstatsCase kDiskstatsCases[] = {
    {"TwentyFieldsSince5_5",
     "   8       0 sda 100 7 1000 30 200 9 2000 40 0 50 60 0 0 0 0 3 4\n"
     "   8       1 sda1 10 0 100 3 20 0 200 4 0 5 6 0 0 0 0 0 0\n",
     {{"sda", 3000}, {"sda1", 300}}},
    {"FourteenFieldsBefore4_18",
     " 259       0 nvme0n1 5 0 40 1 6 0 60 2 0 3 3\n",
     {{"nvme0n1", 100}}},
    {"EighteenFieldsSince4_18",
     " 179 0 mmcblk0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15\n",
     {{"mmcblk0", 10}}},
    // A partition's line on kernels before 2.6.25: reads, sectors read,
    // writes, sectors written.
    {"FourFieldPartitionLineLeftOut",
     "   8    1 sda1 10 80 20 160\n   8 0 sda 1 0 2 0 3 0 4 0 0 0 0\n",
     {{"sda", 6}}},
    {"NameWithASlash", " 104 0 cciss/c0d0 1 0 8 0 1 0 8 0 0 0 0\n", {{"cciss/c0d0", 16}}},
    {"MalformedLinesLeftOut", "garbage\n\n 8 x sda 1 2 3 4 5 6 7\n 8 0\n 8 0 sda\n", {}},
    {"NoNewlineAtTheEnd", " 8 0 sdb 0 0 11 0 0 0 22", {{"sdb", 33}}},
    {"Empty", "", {}},
};

TEST(ProcParsersTest, Diskstats) {
    for (const DiskstatsCase& c : kDiskstatsCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<tavik::DiskstatsLine> lines{{"left over", 1}};
        tavik::ParseDiskstats(c.pszText, lines);
        Disks disks;
        for (const tavik::DiskstatsLine& line : lines)
            disks.emplace_back(std::string(line.name), line.sectors);
        EXPECT_EQ(disks, c.disks);
    }
}

TEST(ProcParsersTest, VirtualDevices) {
    for (const char* pszName : {"loop0", "ram15", "zram0", "dm-3", "md127"})
        EXPECT_TRUE(tavik::IsVirtualDevice(pszName)) << pszName;
    for (const char* pszName : {"sda", "nvme0n1", "mmcblk0", "vda", "xvda", "hda"})
        EXPECT_FALSE(tavik::IsVirtualDevice(pszName)) << pszName;
}

TEST(ProcParsersTest, PartitionsByName) {
    const struct {
        const char* pszName;
        const char* pszDisk;
        bool bPartition;
    } cases[] = {
        {"sda1", "sda", true},          {"sda12", "sda", true},
        {"nvme0n1p2", "nvme0n1", true}, {"mmcblk0p1", "mmcblk0", true},
        {"sda", "sda", false},          {"sdab", "sda", false},
        {"sdb1", "sda", false},         {"nvme0n1p", "nvme0n1", false},
        {"sda1x", "sda", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tavik::LooksLikePartitionOf(c.pszName, c.pszDisk), c.bPartition)
            << c.pszName << " of " << c.pszDisk;
}

// /proc/net/dev as kernels print it: two heading lines, then the interfaces.
const char kNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs "
    "drop fifo colls carrier compressed\n"
    "    lo:    3987      41    0    0    0     0          0         0     3987      41    0    "
    "0    0     0       0          0\n"
    "  eth0: 1234567890123 9 0 0 0 0 0 0 98765 7 0 0 0 0 0 0\n";

struct NetDevCase {
    const char* pszName;
    const char* pszText;
    std::vector<std::tuple<std::string, uint64_t, uint64_t>> interfaces;
};

const NetDevCase kNetDevCases[] = {
    {"AsPrinted", kNetDev, {{"lo", 3987, 3987}, {"eth0", 1234567890123, 98765}}},
    // Kernels before 2.6 left no blank after the colon once a count grew wide.
    {"NoBlankAfterTheColon",
     "eth1:123456789 1 2 3 4 5 6 7 55 0 0 0 0 0 0 0\n",
     {{"eth1", 123456789, 55}}},
    {"NameWithDotsAndDashes",
     " br-1a2b.10: 1 0 0 0 0 0 0 0 2 0 0 0 0 0 0 0",
     {{"br-1a2b.10", 1, 2}}},
    {"TooShortToHoldTheSentBytes", "eth0: 1 2 3 4 5 6 7 8\n", {}},
    {"NoName", ": 1 2 3 4 5 6 7 8 9\n", {}},
    {"Empty", "", {}},
};

TEST(ProcParsersTest, NetDev) {
    for (const NetDevCase& c : kNetDevCases) {
        SCOPED_TRACE(c.pszName);
        std::vector<tavik::NetDevLine> lines{{"left over", 1, 1}};
        tavik::ParseNetDev(c.pszText, lines);
        std::vector<std::tuple<std::string, uint64_t, uint64_t>> interfaces;
        for (const tavik::NetDevLine& line : lines)
            interfaces.emplace_back(std::string(line.name), line.received, line.sent);
        EXPECT_EQ(interfaces, c.interfaces);
    }
}

TEST(ProcParsersTest, Uptime) {
    const struct {
        const char* pszText;
        bool bParsed;
        uint64_t seconds;
    } cases[] = {
        {"1064.39 13496.44\n", true, 1064},
        {"0.99 0.00\n", true, 0},
        {"4294967296.10 1.0", true, 4294967296},  // past 32 bits: 136 years of seconds
        {"12", true, 12},
        {"", false, 0},
        {"x 1.0", false, 0},
        {"-1.0 1.0", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        uint64_t seconds = 7;
        ASSERT_EQ(tavik::ParseUptime(c.pszText, seconds), c.bParsed);
        if (c.bParsed) {
            EXPECT_EQ(seconds, c.seconds);
        }
    }
}

TEST(ProcParsersTest, Loadavg) {
    const struct {
        const char* pszText;
        bool bParsed;
        uint32_t one, five, fifteen;
    } cases[] = {
        {"2.83 2.82 1.85 4/342 4369\n", true, 283, 282, 185},
        {"0.00 0.00 0.00 1/1 1", true, 0, 0, 0},
        {"123.45 1.5 7 1/1 1", true, 12345, 150, 700},   // fewer decimals count as zeros
        {"1.234 1.00 1.00 1/1 1", true, 123, 100, 100},  // more are dropped
        {"1.00 1.00", false, 0, 0, 0},
        {"1.00 1.00 1,00 1/1 1", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        tavik::LoadAverages load;
        ASSERT_EQ(tavik::ParseLoadavg(c.pszText, load), c.bParsed);
        if (!c.bParsed) continue;
        EXPECT_EQ(load.one, c.one);
        EXPECT_EQ(load.five, c.five);
        EXPECT_EQ(load.fifteen, c.fifteen);
    }
}

TEST(ProcParsersTest, Millidegrees) {
    const struct {
        const char* pszText;
        bool bParsed;
        int nTenths;
    } cases[] = {
        {"45000\n", true, 450},
        {"45678", true, 456},
        {"-1500\n", true, -15},
        {"-50\n", true, 0},
        {"0\n", true, 0},
        {"105000\n", true, 1050},
        {"", false, 0},
        {"-", false, 0},
        {"45.0\n", false, 0},
        {"abc\n", false, 0},
        {"9999999999\n", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pszText);
        int nTenths = 7;
        ASSERT_EQ(tavik::ParseMillidegrees(c.pszText, nTenths), c.bParsed);
        if (c.bParsed) {
            EXPECT_EQ(nTenths, c.nTenths);
        }
    }
}

// Each processor's line, by its number: the total's line and the lines
// that are not a processor's are left out, and numbers need not be dense
// (cpu2 offline).
TEST(ProcParsersTest, CpuLines) {
    const char kStat[] =
        "cpu  400 0 200 1400 0 0 0 0 0 0\n"
        "cpu0 100 5 50 300 10 1 2 3 7 0\n"
        "cpu1 300 0 150 1100\n"
        "cpu3 1 2 3\n"  // too short
        "cpu12 9 0 0 1 0 0 0 0 0 0\n"
        "cpufreq 1 2 3 4\n"
        "intr 12345 0 0\n";
    std::vector<tavik::NumberedCpuTimes> cpus{{7, {1, 1}}};
    tavik::ParseCpuLines(kStat, cpus);
    ASSERT_EQ(cpus.size(), 3u);
    const struct {
        unsigned nCpu;
        uint64_t busy, idle;
    } kWanted[] = {{0, 100 + 5 + 50 + 1 + 2 + 3, 310}, {1, 450, 1100}, {12, 9, 1}};
    for (size_t i = 0; i < cpus.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cpus[i].nCpu, kWanted[i].nCpu);
        EXPECT_EQ(cpus[i].times.busy, kWanted[i].busy);
        EXPECT_EQ(cpus[i].times.idle, kWanted[i].idle);
    }
    tavik::ParseCpuLines("", cpus);
    EXPECT_TRUE(cpus.empty());
}

struct ProcessStatCase {
    const char* pszName;
    const char* pszText;
    bool bOk;
    const char* pszCommand;
    uint64_t ticks, start, pages;
};

const ProcessStatCase kProcessStatCases[] = {
    {"Plain",
     "30340 (cat) R 30297 30297 15040 0 -1 4194304 100 0 0 0 7 3 0 0 20 0 1 0 125470 4313088 420 "
     "18446744073709551615 94153378566144\n",
     true, "cat", 10, 125470, 420},
    // A name may hold blanks and parentheses; a real-time process has a
    // negative priority.
    {"NameWithParentheses",
     "77 (a (b) c) S 1 77 77 0 -1 0 0 0 0 0 1500 500 0 0 -51 -20 4 0 99 1000 2048\n", true,
     "a (b) c", 2000, 99, 2048},
    {"KernelThread", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 3 0 0 20 0 1 0 2 0 0 ...", true,
     "kthreadd", 3, 2, 0},
    {"TooShort", "5 (x) S 1 2 3 4 5 6 7 8 9 10 11 12\n", false, "", 0, 0, 0},
    {"NoName", "5 x S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21\n", false, "", 0, 0, 0},
    {"GarbledTicks", "5 (x) S 1 2 3 4 5 6 7 8 9 10 1x 12 13 14 15 16 17 18 19 20 21\n", false, "",
     0, 0, 0},
    {"Empty", "", false, "", 0, 0, 0},
};

TEST(ProcParsersTest, ProcessStat) {
    for (const ProcessStatCase& c : kProcessStatCases) {
        SCOPED_TRACE(c.pszName);
        tavik::ProcessStat stat;
        ASSERT_EQ(tavik::ParseProcessStat(c.pszText, stat), c.bOk);
        if (!c.bOk) continue;
        EXPECT_EQ(stat.name, c.pszCommand);
        EXPECT_EQ(stat.ticks, c.ticks);
        EXPECT_EQ(stat.startTicks, c.start);
        EXPECT_EQ(stat.residentPages, c.pages);
    }
}

}  // namespace
