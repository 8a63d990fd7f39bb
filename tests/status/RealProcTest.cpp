// The counters on this machine's own /proc: the same figures the kernel gives.
#include <gtest/gtest.h>

#include <string>

#include "afx/AfxMsgBox.h"
#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "status/SystemCounters.h"

namespace {

TEST(RealProcTest, CountersAgreeWithTheKernel) {
    std::string meminfo;
    uint64_t totalKb = 0, availKb = 0;
    ASSERT_TRUE(tavik::MachineProcRoot().ReadFile("/proc/meminfo", meminfo));
    ASSERT_TRUE(tavik::FindMeminfoKb(meminfo, "MemTotal", totalKb));
    ASSERT_TRUE(tavik::FindMeminfoKb(meminfo, "MemAvailable", availKb));

    int nMessages = 0;
    CSystemCounters counters([&](LPCSTR, UINT) { return ++nMessages, IDOK; });
    ASSERT_TRUE(counters.OpenCounters());
    // The opening collected; each sample then comes an interval later.
    int cpu = -1, avail = -1, bytes = -1;
    Sleep(RATE_SHORTEST_INTERVAL_MS + 10);
    counters.SampleCpuMem(cpu, avail);
    Sleep(RATE_SHORTEST_INTERVAL_MS + 10);
    counters.SampleDisk(bytes);

    EXPECT_EQ(nMessages, 0);
    EXPECT_GE(cpu, 0);
    EXPECT_LE(cpu, 100);
    EXPECT_GE(bytes, 0);
    // Memory moves while the test runs; a quarter of it either way is a wrong reading.
    const int64_t expectedMb = static_cast<int64_t>(availKb / 1024);
    EXPECT_NEAR(avail, expectedMb, static_cast<double>(totalKb / 1024) / 4);
    EXPECT_EQ(counters.TotalMemoryMB(), static_cast<int>(totalKb / 1024));
}

}  // namespace
