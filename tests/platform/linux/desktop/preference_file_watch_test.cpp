/*
 * Checks that PreferenceFileWatch reports changes to one key of a preferences file that is written
 * from outside the watch. The fixture writes through separate JsonPreferencesFile objects, so a
 * change can reach the watch only by way of the file. The tests count the observer's calls and
 * compare the watch's current value with what was written.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/json_preferences_file.h"
#include "platform/linux/desktop/preference_file_watch.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora::platform {
namespace {

// Another process's store writes the file, as sign-in does while the application runs.
class PreferenceFileWatchTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return folder_.path() / "kelvora" / "preferences.json"; }
    // Opens a new store object for each write, so no state is shared between one write and the
    // next or with the watch.
    void write(const std::string& key, const std::string& value) const {
        JsonPreferencesFile(file()).setString(key, value);
    }
    void remove(const std::string& key) const { JsonPreferencesFile(file()).remove(key); }

    testing::TempFolder folder_;
};

TEST_F(PreferenceFileWatchTest, NoticesTheKeyChangingInAnotherStore) {
    write("cloudAccount", "host=a");
    PreferenceFileWatch watch(file(), "cloudAccount");
    EXPECT_EQ(watch.string(), "host=a");
    int changes = 0;
    watch.observe([&] { ++changes; });

    write("cloudAccount", "host=b");
    ASSERT_TRUE(testing::waitFor([&] { return changes == 1; }, 2000));
    EXPECT_EQ(watch.string(), "host=b");

    // Other keys, and the same value again, are no change: the next change is the second one.
    write("linkEnabled", "x");
    write("cloudAccount", "host=b");
    remove("cloudAccount");
    ASSERT_TRUE(testing::waitFor([&] { return watch.string() == std::nullopt; }, 2000));
    // The count is compared only after settling, so that a notification too many can still show
    // up. Expected are 2: host=a to host=b, then the removal.
    testing::settle();
    EXPECT_EQ(changes, 2);
}

TEST_F(PreferenceFileWatchTest, WatchesAFolderThatIsNotThereYet) {
    // Neither the preferences file nor its kelvora folder exists yet; the write below creates
    // both, and the watch must still notice.
    PreferenceFileWatch watch(file(), "cloudAccount");
    EXPECT_EQ(watch.string(), std::nullopt);
    int changes = 0;
    watch.observe([&] { ++changes; });
    write("cloudAccount", "host=a");
    ASSERT_TRUE(testing::waitFor([&] { return changes == 1; }, 2000));
    EXPECT_EQ(watch.string(), "host=a");
}

}  // namespace
}  // namespace kelvora::platform
