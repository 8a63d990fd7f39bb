// Which of /proc/diskstats's devices are whole disks, from /sys or from their
// names, and when /sys is asked again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "proc/ProcParsers.h"
#include "proc/WholeDisks.h"
#include "tests/support/ProcFixture.h"

namespace {

using tavik_test::CProcFixture;

typedef std::vector<std::pair<std::string, uint64_t>> Disks;

Disks Select(tavik::CWholeDisks& wholeDisks, const std::vector<tavik::DiskstatsLine>& lines) {
    tavik::DiskSectors disks{{"left over", 1}};
    wholeDisks.Select(lines, disks);
    return disks;
}

TEST(WholeDisksTest, FromSys) {
    CProcFixture fixture;
    fixture.AddWholeDisk("sdb");
    fixture.AddWholeDisk("nvme0n1");
    fixture.AddWholeDisk("cciss!c0d0");  // sysfs spells the name's "/" as "!"
    fixture.AddVirtualDisk("dm-0");
    fixture.AddVirtualDisk("nbd0");  // no device link: not a real disk
    // loop0 has a device link here, but its name tells it is not a disk.
    fixture.AddWholeDisk("loop0");
    tavik::CWholeDisks wholeDisks(fixture.Root());
    EXPECT_EQ(Select(wholeDisks, {{"sdb", 1},
                                  {"sdb1", 2},
                                  {"nvme0n1", 3},
                                  {"nvme0n1p1", 4},
                                  {"dm-0", 5},
                                  {"nbd0", 6},
                                  {"loop0", 7},
                                  {"cciss/c0d0", 8}}),
              (Disks{{"cciss/c0d0", 8}, {"nvme0n1", 3}, {"sdb", 1}}));
}

TEST(WholeDisksTest, ByNameWithoutSys) {
    CProcFixture fixture;
    tavik::CWholeDisks wholeDisks(fixture.Root());
    EXPECT_EQ(Select(wholeDisks, {{"sda", 1},
                                  {"sda1", 2},
                                  {"sda2", 3},
                                  {"nvme0n1", 4},
                                  {"nvme0n1p1", 5},
                                  {"mmcblk0", 6},
                                  {"mmcblk0p1", 7},
                                  {"zram0", 8}}),
              (Disks{{"mmcblk0", 6}, {"nvme0n1", 4}, {"sda", 1}}));
    EXPECT_EQ(Select(wholeDisks, {}), Disks{});
}

// /sys is asked once for a set of devices, and again when the names in
// /proc/diskstats change or the root says to look again.
TEST(WholeDisksTest, SysIsAskedAgainWhenTheDevicesChange) {
    CProcFixture fixture;
    fixture.AddWholeDisk("sda");
    fixture.AddWholeDisk("sdb");
    tavik::CWholeDisks wholeDisks(fixture.Root());
    EXPECT_EQ(Select(wholeDisks, {{"sda", 1}, {"sdb", 2}}), (Disks{{"sda", 1}, {"sdb", 2}}));

    // Behind the reader's back: what /sys said is kept while the devices stay.
    std::filesystem::remove_all(fixture.m_root / "sys/block/sdb");
    std::filesystem::create_directories(fixture.m_root / "sys/block/sdc/device");
    EXPECT_EQ(Select(wholeDisks, {{"sda", 10}, {"sdb", 20}}), (Disks{{"sda", 10}, {"sdb", 20}}));

    // sdb goes and sdc comes: asked again.
    EXPECT_EQ(Select(wholeDisks, {{"sda", 11}, {"sdc", 30}}), (Disks{{"sda", 11}, {"sdc", 30}}));
    // The same names in another order are other devices too.
    EXPECT_EQ(Select(wholeDisks, {{"sdc", 31}, {"sda", 12}}), (Disks{{"sda", 12}, {"sdc", 31}}));

    std::filesystem::remove_all(fixture.m_root / "sys/block/sdc");
    EXPECT_EQ(Select(wholeDisks, {{"sdc", 32}, {"sda", 13}}), (Disks{{"sda", 13}, {"sdc", 32}}));
    fixture.LookAgain();
    EXPECT_EQ(Select(wholeDisks, {{"sdc", 33}, {"sda", 14}}), (Disks{{"sda", 14}}));
}

}  // namespace
