// The figures' texts of the status pages, by value.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "status/PageTexts.h"
#include "status/TextBuilder.h"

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
    // Past three digits, the nearest that fits: the bar's column stays free.
    {FormatCpuLoad, 999, "CPU:999%"},
    {FormatCpuLoad, 1000, "CPU:999%"},
    {FormatCpuLoad, INT_MAX, "CPU:999%"},
    {FormatCpuLoad, -99, "CPU:-99%"},
    {FormatCpuLoad, INT_MIN + 1, "CPU:-99%"},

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
    {FormatMemoryUsed, 1000 * kTB - 1, "MEM:999T"},
    // Tenths of a PB from 1000 TB on: the largest an int of MB holds keeps to
    // eight columns too.
    {FormatMemoryUsed, 1000 * kTB, "MEM:0.9P"},
    {FormatMemoryUsed, INT_MAX, "MEM:1.9P"},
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
    {FormatDiskRate, -999, "DISK RW:-999KB/s"},
    {FormatDiskRate, INT_MIN + 1, "DISK RW:-999KB/s"},

    // Eight columns, for a narrow panel or a row shared with a bar.
    {FormatDiskShort, 0, "DSK:  0B"},
    {FormatDiskShort, 150, "DSK:150K"},
    {FormatDiskShort, 999, "DSK:999K"},
    {FormatDiskShort, 1000, "DSK:0.9M"},
    {FormatDiskShort, 10000, "DSK:9.7M"},
    {FormatDiskShort, 18330, "DSK: 17M"},
    {FormatDiskShort, INT_MAX, "DSK:1.9T"},
    {FormatDiskShort, -5, "DSK:  0B"},

    // A figure that could not be read, in the number's columns.
    {FormatCpuLoad, FIGURE_UNKNOWN, "CPU: --%"},
    {FormatMemoryUsed, FIGURE_UNKNOWN, "MEM: --M"},
    {FormatDiskRate, FIGURE_UNKNOWN, "DISK RW:  --KB/s"},
    {FormatDiskShort, FIGURE_UNKNOWN, "DSK: --K"},
};

TEST(PageTextsTest, EachFigureReadsAsItsText) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.pszText);
        EXPECT_EQ(std::string(c.pfnFormat(c.nValue)), c.pszText) << "for " << c.nValue;
    }
}

}  // namespace

// The texts' builder writes into a buffer of its own: what would run past it
// is cut off, and numbers come out as "%*d" writes them.
TEST(TextBuilderTest, NumbersAsPrintfAndNothingPastTheBuffer) {
    const struct {
        int n;
        int nWidth;
        const char* pszWant;
    } kCases[] = {{0, 3, "  0"},
                  {7, 1, "7"},
                  {-42, 5, "  -42"},
                  {123456, 2, "123456"},
                  {INT_MIN, 0, "-2147483648"},
                  {INT_MAX, 11, " 2147483647"}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszWant);
        CTextBuilder text;
        text.AddNumber(c.n, c.nWidth);
        EXPECT_STREQ(c.pszWant, static_cast<const char*>(text.Text()));
    }

    CTextBuilder text;
    for (int i = 0; i < 10; ++i) text.Add("abcd");
    text.Add('x').AddNumber(5, 40);
    EXPECT_STREQ("abcdabcdabcdabcdabcdabcdabcdabcd", static_cast<const char*>(text.Text()));
}
