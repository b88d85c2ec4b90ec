/*
 * Checks that readDisk passes on the free and total figures of the root volume, raises negative
 * free space to 0, and gives nothing when the query fails.
 */
#include <gtest/gtest.h>

#include "readers/disk_reader.h"
#include "support/fake_machine.h"

namespace kelvora {
namespace {

TEST(DiskReader, FreeAndTotalOfTheStartupVolume) {
    testing::FakeVolumes volumes;
    EXPECT_FALSE(readDisk(volumes));  // the query fails

    volumes.root = platform::VolumeCapacity{100, 500};
    auto disk = readDisk(volumes);
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->free, 100u);
    EXPECT_EQ(disk->total, 500u);

    volumes.root = platform::VolumeCapacity{-7, 500};
    EXPECT_EQ(readDisk(volumes)->free, 0u);  // negative turns into 0

    // Either figure missing empties the whole result; there is no half-filled reading.
    volumes.root = platform::VolumeCapacity{std::nullopt, 500};
    EXPECT_FALSE(readDisk(volumes));
    volumes.root = platform::VolumeCapacity{100, std::nullopt};
    EXPECT_FALSE(readDisk(volumes));
}

}  // namespace
}  // namespace kelvora
