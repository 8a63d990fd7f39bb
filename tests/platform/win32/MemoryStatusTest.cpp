// The memory status over fixture snapshots of /proc/meminfo.
#include <gtest/gtest.h>

#include "tests/support/ProcFixture.h"
#include "win32/Machine.h"
#include "win32/Win32.h"

namespace {

using tavik_test::CProcFixture;
using tavik_test::MeminfoText;

TEST(MemoryStatusTest, PhysicalMemoryFromMeminfo) {
    CProcFixture fixture;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    EXPECT_FALSE(tavik::ReadMemoryStatus(fixture.Machine(), &status));  // no /proc/meminfo

    fixture.Write("proc/meminfo", MeminfoText(4000000, 1000000));
    ASSERT_TRUE(tavik::ReadMemoryStatus(fixture.Machine(), &status));
    EXPECT_EQ(status.ullTotalPhys, 4000000ull * 1024);
    EXPECT_EQ(status.ullAvailPhys, 1000000ull * 1024);
    EXPECT_EQ(status.dwMemoryLoad, 75u);

    // As on Windows, the record's size must be given.
    MEMORYSTATUSEX unsized{};
    EXPECT_FALSE(tavik::ReadMemoryStatus(fixture.Machine(), &unsized));
    EXPECT_FALSE(tavik::ReadMemoryStatus(fixture.Machine(), nullptr));
}

// Available memory follows the PDH memory counter's rule: on a kernel without
// MemAvailable, MemFree + Buffers + Cached; with neither, there is no figure.
TEST(MemoryStatusTest, AvailableMemoryWithoutMemAvailable) {
    CProcFixture fixture;
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    fixture.Write("proc/meminfo",
                  "MemTotal:  4000000 kB\nMemFree:    500000 kB\nBuffers:    100000 kB\n"
                  "Cached:     400000 kB\n");
    ASSERT_TRUE(tavik::ReadMemoryStatus(fixture.Machine(), &status));
    EXPECT_EQ(status.ullTotalPhys, 4000000ull * 1024);
    EXPECT_EQ(status.ullAvailPhys, 1000000ull * 1024);
    EXPECT_EQ(status.dwMemoryLoad, 75u);

    fixture.Write("proc/meminfo", "MemTotal:  4000000 kB\nMemFree:    500000 kB\n");
    EXPECT_FALSE(tavik::ReadMemoryStatus(fixture.Machine(), &status));
}

}  // namespace
