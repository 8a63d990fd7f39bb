// A kernel file kept open and read afresh from its start, and the one-off
// reads, over fixture folders and this machine's own /proc.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "proc/ProcFile.h"
#include "proc/ProcParsers.h"
#include "tests/support/ProcFixture.h"

namespace {

using tavik_test::CProcFixture;

// Whether the kernel writes the file as one record or a record at a time, each
// read gives all of it, shorter or longer than the buffer the first read had.
TEST(ProcFileTest, EachReadGivesTheFileAsItIsNow) {
    for (auto records : {tavik::CProcFile::Records::One, tavik::CProcFile::Records::Many}) {
        SCOPED_TRACE(records == tavik::CProcFile::Records::One ? "one record" : "many");
        CProcFixture fixture;
        tavik::CProcFile file(fixture.Root(), "/proc/stat", records);
        fixture.Write("proc/stat", "cpu  1 2 3 4\nintr 5\n");
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), "cpu  1 2 3 4\nintr 5\n");
        fixture.Write("proc/stat", "cpu  9\n");
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), "cpu  9\n");
        const std::string large(100000, 'x');
        fixture.Write("proc/stat", large);
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), large);
    }
}

// A reader that keeps more than one read of the file gives each its own text:
// a read into one leaves the others as they were, and one that fails leaves
// its text empty.
TEST(ProcFileTest, ReadsIntoTextsOfTheirOwn) {
    CProcFixture fixture;
    tavik::CProcFile file(fixture.Root(), "/proc/stat", tavik::CProcFile::Records::One);
    tavik::CProcText first, second;
    fixture.Write("proc/stat", "cpu  1 2 3 4\n");
    ASSERT_TRUE(file.Read(first));
    const std::string large(50000, 'z');
    fixture.Write("proc/stat", large);
    ASSERT_TRUE(file.Read(second));
    EXPECT_EQ(first.Text(), "cpu  1 2 3 4\n");
    EXPECT_EQ(second.Text(), large);
    fixture.Write("proc/stat", "cpu  5\n");
    ASSERT_TRUE(file.Read(second));
    EXPECT_EQ(second.Text(), "cpu  5\n");
    EXPECT_EQ(first.Text(), "cpu  1 2 3 4\n");

    fixture.Remove("proc/stat");
    EXPECT_FALSE(file.Read(first));
    EXPECT_EQ(first.Text(), "");
    EXPECT_EQ(second.Text(), "cpu  5\n");
}

// The file stays open between reads: taken away behind the reader's back, it
// still reads, until the reader is told to look again.
TEST(ProcFileTest, KeptOpenUntilTheRootSaysToLookAgain) {
    CProcFixture fixture;
    tavik::CProcFile file(fixture.Root(), "/proc/meminfo");
    fixture.Write("proc/meminfo", "MemTotal: 1 kB\n");
    ASSERT_TRUE(file.Read());
    std::filesystem::remove(fixture.m_root / "proc/meminfo");
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.Text(), "MemTotal: 1 kB\n");

    fixture.LookAgain();
    EXPECT_FALSE(file.Read());
    EXPECT_EQ(file.Text(), "");
    // Once it is there again, it is opened at the next read.
    fixture.Write("proc/meminfo", "MemTotal: 2 kB\n");
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.Text(), "MemTotal: 2 kB\n");
}

// Each file reads under the root it was built with, two roots at once.
TEST(ProcFileTest, ReadsUnderItsOwnRoot) {
    CProcFixture outer;
    outer.Write("proc/diskstats", "outer\n");
    tavik::CProcFile file(outer.Root(), "/proc/diskstats");
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.Text(), "outer\n");
    {
        CProcFixture inner;
        inner.Write("proc/diskstats", "inner\n");
        tavik::CProcFile innerFile(inner.Root(), "/proc/diskstats");
        ASSERT_TRUE(innerFile.Read());
        EXPECT_EQ(innerFile.Text(), "inner\n");
        ASSERT_TRUE(file.Read());
        EXPECT_EQ(file.Text(), "outer\n");
    }
    ASSERT_TRUE(file.Read());
    EXPECT_EQ(file.Text(), "outer\n");
}

TEST(ProcFileTest, FolderIsNoFile) {
    CProcFixture fixture;
    std::filesystem::create_directories(fixture.m_root / "proc/stat");
    tavik::CProcFile file(fixture.Root(), "/proc/stat");
    EXPECT_FALSE(file.Read());
    std::string text = "left over";
    EXPECT_FALSE(fixture.Root().ReadFile("/proc/stat", text));
    EXPECT_EQ(text, "");
}

TEST(ProcFileTest, OneOffReadOpensAndReadsTheWholeFile) {
    CProcFixture fixture;
    std::string text = "left over";
    EXPECT_FALSE(fixture.Root().ReadFile("/proc/locks", text));
    EXPECT_EQ(text, "");
    const std::string large(40000, 'y');
    fixture.Write("proc/locks", large);
    ASSERT_TRUE(fixture.Root().ReadFile("/proc/locks", text));
    EXPECT_EQ(text, large);
    EXPECT_TRUE(fixture.Root().Exists("/proc/locks"));
    EXPECT_FALSE(fixture.Root().Exists("/proc/nothing"));
}

// The kernel writes its files afresh for a read from the start, as many times
// as they are read through the one descriptor.
TEST(ProcFileTest, ThisMachinesKernelFiles) {
    const tavik::CProcRoot& machine = tavik::MachineProcRoot();
    tavik::CProcFile stat(machine, "/proc/stat", tavik::CProcFile::Records::One);
    tavik::CProcFile meminfo(machine, "/proc/meminfo", tavik::CProcFile::Records::One);
    // Read as one record, the file ends where a read a record at a time ends.
    tavik::CProcFile statByRecords(machine, "/proc/stat");
    ASSERT_TRUE(stat.Read());
    ASSERT_TRUE(statByRecords.Read());
    EXPECT_EQ(std::count(stat.Text().begin(), stat.Text().end(), '\n'),
              std::count(statByRecords.Text().begin(), statByRecords.Text().end(), '\n'));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(stat.Read());
        tavik::CpuTimes times;
        EXPECT_TRUE(tavik::ParseCpuLine(stat.Text(), times));
        EXPECT_GT(times.busy + times.idle, 0u);
        ASSERT_TRUE(meminfo.Read());
        tavik::MemoryFigures memory;
        EXPECT_TRUE(tavik::ParseMeminfo(meminfo.Text(), memory));
        EXPECT_GT(memory.totalKb, 0u);
        std::string once;
        ASSERT_TRUE(machine.ReadFile("/proc/meminfo", once));
        EXPECT_EQ(once.substr(0, once.find('\n')),
                  std::string(meminfo.Text().substr(0, meminfo.Text().find('\n'))));
    }
}

}  // namespace
