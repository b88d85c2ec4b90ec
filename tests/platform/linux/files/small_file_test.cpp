#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/files/small_file.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

// Another store loading beside a write must never take the temporary file
// from under it, however their steps interleave.
TEST(SmallFile, ClearingLeftoversNeverTakesTheTemporaryOfAWriteGoingOn) {
    testing::TempFolder folder;
    const auto file = folder.path() / "preferences.json";
    std::atomic<bool> writing = true;
    std::thread clearing([&] {
        while (writing) removeLeftoverTemporaries(file);
    });
    int failed = 0;
    for (int round = 0; round < 300; ++round)
        if (!replaceFileAtomically(file, std::string(size_t{64} * 1024, char('a' + round % 26)), 0600)) ++failed;
    writing = false;
    clearing.join();
    EXPECT_EQ(failed, 0);
    EXPECT_TRUE(readSmallFile(file, 1 << 20).text == std::string(size_t{64} * 1024, char('a' + 299 % 26)));
}

}  // namespace
}  // namespace kelvora::platform
