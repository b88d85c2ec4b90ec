/*
 * Runs moveAside on real files in a temporary folder and judges it by the folder's contents
 * afterwards: which names exist and what each holds.
 */
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/files/move_aside.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

std::set<std::string> namesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

// A damaged file moved aside twice in one second keeps both copies, each
// with its own write-ahead files beside it.
TEST(MoveAside, MovesTwiceInARowReplaceNothingAndTakeTheCompanionsAlong) {
    testing::TempFolder folder;
    const auto file = folder.path() / "history.sqlite3";
    std::vector<std::filesystem::path> asides;
    for (const std::string round : {"first", "second"}) {
        testing::writeFile(file, round);
        testing::writeFile(file.string() + "-wal", round + " wal");
        // No -shm file is ever written, so a companion that is absent must not make the move fail.
        const auto aside = moveAside(file, "damaged", {"-wal", "-shm"});
        ASSERT_TRUE(aside) << round;
        asides.push_back(*aside);
    }
    // Both rounds pass the same "damaged" word, so the names need something more to differ; with
    // equal names the second move would overwrite the first copy.
    ASSERT_NE(asides[0], asides[1]);
    EXPECT_EQ(testing::fileContents(asides[0]), "first");
    EXPECT_EQ(testing::fileContents(asides[0].string() + "-wal"), "first wal");
    EXPECT_EQ(testing::fileContents(asides[1]), "second");
    EXPECT_EQ(testing::fileContents(asides[1].string() + "-wal"), "second wal");
    // Two moved files and their two -wal files make four.
    EXPECT_EQ(namesIn(folder.path()).size(), 4u) << "nothing left at the old name, no -shm made up";
}

TEST(MoveAside, AFileThatIsNotThereIsNotMoved) {
    testing::TempFolder folder;
    EXPECT_FALSE(moveAside(folder.path() / "missing", "corrupt"));
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

}  // namespace
}  // namespace kelvora::platform
