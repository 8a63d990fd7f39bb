// The figures' texts of the status pages, by value.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "status/PageTexts.h"

namespace {

const int kGB = 1024;
const int kTB = 1024 * 1024;

struct TextCase {
    CString (*pfnFormat)(int);
    int nValue;
    const char* pszText;
};

const TextCase kTextCases[] = {
    {FormatCpuLoad, 0, "CPU:  0%"},
    {FormatCpuLoad, 7, "CPU:  7%"},
    {FormatCpuLoad, 50, "CPU: 50%"},
    {FormatCpuLoad, 100, "CPU:100%"},

    {FormatMemoryUsed, 0, "MEM:  0M"},
    {FormatMemoryUsed, 200, "MEM:200M"},
    {FormatMemoryUsed, 999, "MEM:999M"},
    // Tenths of a GB from 1000 MB on, truncated: 1000 MB is 0.97 GB.
    {FormatMemoryUsed, 1000, "MEM:0.9G"},
    {FormatMemoryUsed, 4 * kGB, "MEM:4.0G"},
    {FormatMemoryUsed, 9524, "MEM:9.3G"},
    {FormatMemoryUsed, 10 * kGB - 1, "MEM:9.9G"},
    {FormatMemoryUsed, 10 * kGB, "MEM: 10G"},
    {FormatMemoryUsed, 12800, "MEM: 12G"},
    {FormatMemoryUsed, 1000 * kGB - 1, "MEM:999G"},
    {FormatMemoryUsed, 1000 * kGB, "MEM:0.9T"},
    {FormatMemoryUsed, 10 * kTB - 1, "MEM:9.9T"},
    {FormatMemoryUsed, 20 * kTB, "MEM: 20T"},
    // The largest figure an int of MB holds takes the ninth column.
    {FormatMemoryUsed, INT_MAX, "MEM:2047T"},
    // Less than nothing used (a total smaller than the free memory): 0.
    {FormatMemoryUsed, -1, "MEM:  0M"},
    {FormatMemoryUsed, -904, "MEM:  0M"},
    {FormatMemoryUsed, INT_MIN + 1, "MEM:  0M"},

    {FormatDiskRate, 0, "DISK RW:   0KB/s"},
    {FormatDiskRate, 150, "DISK RW: 150KB/s"},
    {FormatDiskRate, 999, "DISK RW: 999KB/s"},
    {FormatDiskRate, 9999, "DISK RW:9999KB/s"},
    // Past four digits, the unit that keeps the row to its sixteen columns.
    {FormatDiskRate, 10000, "DISK RW: 9.7MB/s"},
    {FormatDiskRate, 18330, "DISK RW:17.9MB/s"},
    {FormatDiskRate, 187392, "DISK RW: 183MB/s"},
    {FormatDiskRate, 1023999, "DISK RW: 999MB/s"},
    {FormatDiskRate, 1024000, "DISK RW: 0.9GB/s"},
    {FormatDiskRate, INT_MAX, "DISK RW: 1.9TB/s"},

    // A figure that could not be read, in the number's columns.
    {FormatCpuLoad, FIGURE_UNKNOWN, "CPU: --%"},
    {FormatMemoryUsed, FIGURE_UNKNOWN, "MEM: --M"},
    {FormatDiskRate, FIGURE_UNKNOWN, "DISK RW:  --KB/s"},
};

TEST(PageTextsTest, EachFigureReadsAsItsText) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(std::string(c.pfnFormat(c.nValue)), c.pszText) << "for " << c.nValue;
    }
}

}  // namespace
