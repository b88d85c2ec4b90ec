/*
 * Checks the preferences store against the file on disk: values keep their types, a write changes
 * only its own key in the file as it is now, and a file that cannot be understood is moved aside,
 * not overwritten. Most tests plant or damage the file, act through one store, then read back with
 * a fresh store or a JSON parser, so memory cannot hide what the disk lacks. Separate writer
 * processes, started by spawnWriter and startWriter, test writing at the same time and being
 * killed mid-write.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <spawn.h>

#include "platform/linux/desktop/json_preferences_file.h"
#include "platform/linux/xdg/xdg_config_home.h"
#include "support/file_contents.h"
#include "support/returns_without_waiting.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

extern char** environ;

namespace kelvora::platform {
namespace {

using Strings = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Truncates and rewrites in place, so an existing file keeps its inode. The stream is a temporary
// that closes at the end of the statement, so the text can be read by others once this returns.
// The parent folder must exist.
void write(const std::filesystem::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

// Files in the folder whose names begin with prefix.
std::vector<std::filesystem::path> filesStarting(const std::filesystem::path& folder, const std::string& prefix) {
    // The folder must exist, or the iterator throws.
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
    // Directory order is unspecified; sorting makes the result the same on each run.
    std::sort(found.begin(), found.end());
    return found;
}

class JsonPreferencesFileTest : public ::testing::Test {
protected:
    testing::TempFolder folder;
    // Neither the folder nor the file exists at the start, so a test that plants a file makes the
    // folder first, while the others leave that to the store.
    std::filesystem::path file = folder.path() / "kelvora" / "preferences.json";
};

TEST_F(JsonPreferencesFileTest, EveryTypeReadsBackAsItselfFromAFreshLoad) {
    // Includes the zero byte and bytes that are not valid UTF-8, which a plain JSON string could
    // not carry.
    Bytes everyByte;
    for (int b = 0; b < 256; ++b) everyByte.push_back(static_cast<uint8_t>(b));
    {
        JsonPreferencesFile preferences(file);
        // The two ends of the range catch a detour through double, which would round the largest
        // value, 9223372036854775807, up by one.
        preferences.setInteger("small", std::numeric_limits<int64_t>::min());
        preferences.setInteger("large", std::numeric_limits<int64_t>::max());
        preferences.setBoolean("flag", false);
        preferences.setString("name", "Mac の \"名前\"\n");
        preferences.setStringArray("list", {"network", "", "cpu"});
        preferences.setStringArray("none", {});
        preferences.setBytes("key", everyByte);
        preferences.setBytes("empty", {});
    }
    // The writing store is gone by now, so what is read here can come only from the file.
    const JsonPreferencesFile preferences(file);
    EXPECT_EQ(preferences.integer("small"), std::numeric_limits<int64_t>::min());
    EXPECT_EQ(preferences.integer("large"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(preferences.boolean("flag"), false);
    EXPECT_EQ(preferences.string("name"), "Mac の \"名前\"\n");
    EXPECT_EQ(preferences.stringArray("list"), (Strings{"network", "", "cpu"}));
    EXPECT_EQ(preferences.stringArray("none"), Strings{});
    EXPECT_EQ(preferences.bytes("key"), everyByte);
    EXPECT_EQ(preferences.bytes("empty"), Bytes{});
    // A key never stored gives nullopt, unlike the empty list and empty bytes above, which come
    // back as empty values.
    EXPECT_EQ(preferences.integer("missing"), std::nullopt);
    EXPECT_EQ(preferences.movedAside(), std::nullopt);
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(JsonPreferencesFileTest, TheFileIsOneTypedMemberPerKey) {
    JsonPreferencesFile preferences(file);
    preferences.setInteger("interval", 5);
    // Two bytes make three base64 digits and one pad: de ad is 55, 42, 52 in groups of six bits,
    // which is "3q0=".
    preferences.setBytes("key", {0xde, 0xad});
    preferences.setInteger("interval", 10);  // replaces, even across types
    preferences.setStringArray("menuItems", {"cpu"});
    // Both sides are parsed, so the order of members and the spacing do not count.
    EXPECT_EQ(nlohmann::json::parse(testing::fileContents(file)),
              nlohmann::json::parse(R"({"interval": 10, "key": {"bytes": "3q0="}, "menuItems": ["cpu"]})"));
    EXPECT_TRUE(filesStarting(file.parent_path(), "preferences.json.tmp").empty());
}

TEST_F(JsonPreferencesFileTest, AValueOfAnotherTypeReadsAsAbsent) {
    std::filesystem::create_directories(file.parent_path());
    // "huge" is 2^64 - 1, one that fits only an unsigned integer and would turn into -1 if cast.
    // 3.0 must not pass for the integer 3 either.
    write(file, R"({"int": 3, "float": 3.0, "huge": 18446744073709551615, "bool": true, "text": "3",
                    "list": ["a", 1], "nested": [["a"]], "bytes": {"bytes": "AQI="}, "badBase64": {"bytes": "@@"},
                    "moreThanBytes": {"bytes": "AQI=", "x": 1}, "null": null})");
    const JsonPreferencesFile p(file);
    EXPECT_EQ(p.integer("int"), 3);
    EXPECT_EQ(p.bytes("bytes"), (Bytes{1, 2}));
    for (const char* key : {"float", "huge", "bool", "text", "list", "bytes", "null"})
        EXPECT_EQ(p.integer(key), std::nullopt) << key;
    for (const char* key : {"int", "text", "null"}) EXPECT_EQ(p.boolean(key), std::nullopt) << key;
    for (const char* key : {"int", "list", "bytes"}) EXPECT_EQ(p.string(key), std::nullopt) << key;
    // One element that is not a string, such as the 1 in "list", makes the whole array absent; it
    // is not shortened to the rest.
    for (const char* key : {"text", "list", "nested", "null"}) EXPECT_EQ(p.stringArray(key), std::nullopt) << key;
    // A bytes value is an object with the one member "bytes" holding valid base64. "moreThanBytes"
    // has good base64 and is still turned down for its extra member.
    for (const char* key : {"text", "list", "badBase64", "moreThanBytes"}) EXPECT_EQ(p.bytes(key), std::nullopt) << key;
}

TEST_F(JsonPreferencesFileTest, MembersItDoesNotKnowSurviveItsWrites) {
    std::filesystem::create_directories(file.parent_path());
    write(file, R"({"future": {"shape": [1, 2.5]}, "interval": 2})");
    // The store is a temporary: it loads, writes and is gone within this statement.
    JsonPreferencesFile(file).setInteger("interval", 10);
    EXPECT_EQ(nlohmann::json::parse(testing::fileContents(file)),
              nlohmann::json::parse(R"({"future": {"shape": [1, 2.5]}, "interval": 10})"));
}

// Another program changes the file after this store read it; the store's next
// write keeps that change and replaces only its own key.
TEST_F(JsonPreferencesFileTest, AWriteReplacesOnlyItsKeyInTheFileAsItIsNow) {
    const std::string before = R"({"interval": 5, "linkEnabled": true, "macID": "m"})";
    // Three ways for the file to change: a new inode under the name, new text in the same inode,
    // and a write through a second store. Each ends with the same content, so one expectation
    // serves them all.
    const struct {
        std::string name;
        std::function<void(const std::filesystem::path&)> edit;
    } cases[] = {
        {"an editor's rename",
         [](const auto& f) {
             write(f.string() + ".new", R"({"interval": 5, "linkEnabled": false, "macID": "m", "unit": "fahrenheit"})");
             std::filesystem::rename(f.string() + ".new", f);
         }},
        {"a write in place",
         [](const auto& f) {
             write(f, R"({"interval": 5, "linkEnabled": false, "macID": "m", "unit": "fahrenheit"})");
         }},
        {"another store",
         [](const auto& f) {
             JsonPreferencesFile other(f);
             other.setBoolean("linkEnabled", false);
             other.setString("unit", "fahrenheit");
         }},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(file.parent_path());
        std::filesystem::create_directories(file.parent_path());
        write(file, before);
        // Loads before the edit, so its memory still says linkEnabled is true and knows no unit.
        // Writing that memory out whole would undo the edit.
        JsonPreferencesFile preferences(file);
        c.edit(file);
        preferences.setInteger("interval", 10);
        EXPECT_EQ(
            nlohmann::json::parse(testing::fileContents(file)),
            nlohmann::json::parse(R"({"interval": 10, "linkEnabled": false, "macID": "m", "unit": "fahrenheit"})"))
            << c.name;
        // The write also took the other program's change into this store, with no event loop run
        // in between.
        EXPECT_EQ(preferences.boolean("linkEnabled"), false) << c.name;
        // Removal follows the same rule: macID goes, while the unit that only the other program
        // wrote stays.
        preferences.remove("macID");
        EXPECT_EQ(nlohmann::json::parse(testing::fileContents(file)),
                  nlohmann::json::parse(R"({"interval": 10, "linkEnabled": false, "unit": "fahrenheit"})"))
            << c.name;
    }
}

TEST_F(JsonPreferencesFileTest, AFileBrokenWhileRunningIsMovedAsideAtTheNextWrite) {
    JsonPreferencesFile preferences(file);
    preferences.setBoolean("linkEnabled", false);
    write(file, R"({"interval": 10, "linkEna)");
    // The write finds broken text on disk, moves it aside and builds the new file from memory.
    // That is why linkEnabled is still there, and why the 10 in the broken text counts for
    // nothing.
    preferences.setInteger("interval", 2);
    ASSERT_TRUE(preferences.movedAside());
    EXPECT_EQ(testing::fileContents(*preferences.movedAside()), R"({"interval": 10, "linkEna)");
    EXPECT_EQ(nlohmann::json::parse(testing::fileContents(file)),
              nlohmann::json::parse(R"({"interval": 2, "linkEnabled": false})"));
}

// Starts the writer on file with the given arguments after it.
pid_t spawnWriter(const std::filesystem::path& file, std::vector<std::string> arguments, int out = -1);

TEST_F(JsonPreferencesFileTest, TwoProcessesWritingAtOnceLoseNoKey) {
    constexpr int keys = 150;
    // Puts the file in place before the writers start; its key must outlast both of them.
    JsonPreferencesFile(file).setInteger("start", 0);
    const pid_t a = spawnWriter(file, {"a", std::to_string(keys)});
    const pid_t b = spawnWriter(file, {"b", std::to_string(keys)});
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    for (const pid_t writer : {a, b}) {
        int status = 0;
        ::waitpid(writer, &status, 0);
        // A writer must have ended by itself with status 0; otherwise a missing key would say
        // nothing about lost writes.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const JsonPreferencesFile preferences(file);
    int missing = 0;
    for (int i = 0; i < keys; ++i) {
        for (std::string key : {"a", "b"}) {
            key += std::to_string(i);
            // Adds 1 for an absent key. The keys run from a0 to a149 and b0 to b149, 300 in all.
            missing += !preferences.integer(key);
        }
    }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(preferences.integer("start"), 0);
}

TEST_F(JsonPreferencesFileTest, ChangesByAnotherProgramAreReadInAndToldButNotItsOwn) {
    JsonPreferencesFile preferences(file);
    preferences.setInteger("interval", 5);
    int told = 0;
    const auto observation = preferences.observeOutsideChanges([&] { ++told; });

    preferences.setInteger("interval", 10);
    // A callback for the store's own write could come late, so the event loop gets time to deliver
    // it before the count is checked.
    testing::settle();
    EXPECT_EQ(told, 0);

    const std::filesystem::path edited = file.string() + ".edit";
    write(edited, R"({"interval": 2})");
    // Written beside the file and renamed over it, so the store sees one complete change, under a
    // new inode.
    std::filesystem::rename(edited, file);
    ASSERT_TRUE(testing::waitFor([&] { return preferences.integer("interval") == 2; }));
    EXPECT_EQ(told, 1);

    // In place, as some editors save; then the file removed: the defaults again.
    write(file, R"({"interval": 2, "unit": "fahrenheit"})");
    ASSERT_TRUE(testing::waitFor([&] { return preferences.string("unit") == "fahrenheit"; }));
    std::filesystem::remove(file);
    ASSERT_TRUE(testing::waitFor([&] { return !preferences.integer("interval"); }));
}

TEST_F(JsonPreferencesFileTest, RemovingAKeyReplacesTheFileAndAMissingKeyWritesNothing) {
    // Answers 0 when there is no file. A replacement is written while the old file still exists,
    // so the two cannot share an inode number, and a changed number shows a rename.
    const auto inode = [&]() -> ino_t {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    };
    {
        JsonPreferencesFile preferences(file);
        // Removing from a store without a file must not create one.
        preferences.remove("macLinkLanKey");
        EXPECT_FALSE(std::filesystem::exists(file));
        preferences.setBytes("macLinkLanKey", Bytes(32, 7));
        preferences.setInteger("interval", 2);
        const ino_t before = inode();
        preferences.remove("macLinkLanKey");
        EXPECT_NE(inode(), before);  // a new file renamed into place, never the old one edited
        EXPECT_EQ(nlohmann::json::parse(testing::fileContents(file)), nlohmann::json::parse(R"({"interval": 2})"));
        EXPECT_EQ(preferences.bytes("macLinkLanKey"), std::nullopt);
        const ino_t after = inode();
        preferences.remove("macLinkLanKey");
        preferences.remove("never there");
        EXPECT_EQ(inode(), after);
    }
    const JsonPreferencesFile reloaded(file);
    EXPECT_EQ(reloaded.bytes("macLinkLanKey"), std::nullopt);
    EXPECT_EQ(reloaded.integer("interval"), 2);
    EXPECT_TRUE(filesStarting(file.parent_path(), "preferences.json.tmp").empty());
}

TEST_F(JsonPreferencesFileTest, AnUnreadableFileIsMovedAsideAndNeverOverwritten) {
    const std::string valid = R"({"interval": 10, "menuItems": ["cpu", "fan"], "linkEnabled": false})";
    // The array, the string and null are valid JSON and still unusable, since the top level has to
    // be an object. The large text holds 5 MiB, 5,242,880 letters, and the deep one 1,048,576
    // nested arrays.
    const struct {
        std::string name;
        std::string text;
    } cases[] = {
        {"truncated mid-way", valid.substr(0, valid.size() / 2)},
        {"empty", ""},
        {"an array", "[1, 2]"},
        {"a string", "\"interval\""},
        {"null", "null"},
        {"not UTF-8", "{\"unit\": \"\xff\xfe\"}"},
        {"trailing garbage", valid + "}"},
        {"too large", "{\"x\": \"" + std::string(5 << 20, 'x') + "\"}"},
        // Writing it back would recurse a million levels deep.
        {"nested too deep", "{\"x\": " + std::string(1 << 20, '[') + std::string(1 << 20, ']') + "}"},
    };
    std::filesystem::create_directories(file.parent_path());
    // A UTC time to the second, then a number if that name is already taken.
    const std::regex asideName(R"(preferences\.json\.corrupt-\d{8}T\d{6}Z(-\d+)?)");
    for (const auto& c : cases) {
        // The prefix also matches the copies moved aside by earlier rows, so each row starts with
        // an empty slate.
        for (const auto& old : filesStarting(file.parent_path(), "preferences.json")) std::filesystem::remove(old);
        write(file, c.text);
        JsonPreferencesFile preferences(file);
        EXPECT_EQ(preferences.integer("interval"), std::nullopt) << c.name;
        ASSERT_TRUE(preferences.movedAside()) << c.name;
        EXPECT_TRUE(std::regex_match(preferences.movedAside()->filename().string(), asideName)) << c.name;
        // Loading only moves the file away; a new one appears with the first write.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;

        preferences.setInteger("interval", 2);
        // The copy keeps its text byte for byte, even after the store has written a new file.
        EXPECT_EQ(testing::fileContents(*preferences.movedAside()), c.text) << c.name;
        EXPECT_EQ(JsonPreferencesFile(file).integer("interval"), 2) << c.name;
    }
}

TEST_F(JsonPreferencesFileTest, AFolderInPlaceOfTheFileIsMovedAsideToo) {
    // The file's own path becomes a folder, and one that is not empty, so it can be renamed as a
    // whole but not simply removed.
    std::filesystem::create_directories(file / "inside");
    JsonPreferencesFile preferences(file);
    ASSERT_TRUE(preferences.movedAside());
    EXPECT_TRUE(std::filesystem::is_directory(*preferences.movedAside() / "inside"));
    preferences.setBoolean("linkEnabled", true);
    EXPECT_EQ(JsonPreferencesFile(file).boolean("linkEnabled"), true);
}

TEST_F(JsonPreferencesFileTest, AFifoInPlaceOfTheFileIsMovedAsideWithoutWaitingOnIt) {
    std::filesystem::create_directories(file.parent_path());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::unique_ptr<JsonPreferencesFile> preferences;
    // Opening a FIFO to read normally waits until someone opens it to write, and here nobody
    // would. The store is kept outside the lambda so that it can be examined afterwards.
    ASSERT_TRUE(
        testing::returnsWithoutWaitingOn(file, [&] { preferences = std::make_unique<JsonPreferencesFile>(file); }));
    EXPECT_EQ(preferences->integer("interval"), std::nullopt);
    ASSERT_TRUE(preferences->movedAside());
    EXPECT_TRUE(std::filesystem::is_fifo(*preferences->movedAside()));
    preferences->setInteger("interval", 2);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    EXPECT_EQ(JsonPreferencesFile(file).integer("interval"), 2);
}

TEST_F(JsonPreferencesFileTest, LoadingRemovesTheTemporariesOfKilledWritesAndNothingElse) {
    const auto parent = file.parent_path();
    std::filesystem::create_directories(parent);
    write(file, R"({"interval": 10})");
    // A temporary's name ends in six letters or digits after the dash. The foreign names below
    // miss that by length, by a dot, or by what stands before or after it.
    const std::string killed[] = {"preferences.json.tmp-a1B2c3", "preferences.json.tmp-ZZZZZZ"};
    for (const auto& name : killed) write(parent / name, R"({"interval": 10, "menu)");
    // Names of another pattern or another file, and things no write of ours makes.
    const std::string foreign[] = {"preferences.json.tmp-abc",     "preferences.json.tmp-abcdefg",
                                   "preferences.json.tmp-ab.def",  "preferences.json.tmp-",
                                   "other.json.tmp-abcdef",        "preferences.json.corrupt-20250101T000000Z",
                                   "xpreferences.json.tmp-abcdef", "preferences.json.tmp-abcdef.keep"};
    for (const auto& name : foreign) write(parent / name, "keep");
    // This folder, and the FIFO, link and locked file below, do have six fitting characters. Only
    // their kind, or the lock, tells them from leftovers.
    std::filesystem::create_directories(parent / "preferences.json.tmp-folder");
    ASSERT_EQ(::mkfifo((parent / "preferences.json.tmp-fifo12").c_str(), 0600), 0);
    const auto outside = folder.path() / "elsewhere";
    write(outside, "keep");
    // The link leads to a file outside the folder; neither the link nor its target may go.
    std::filesystem::create_symlink(outside, parent / "preferences.json.tmp-link12");
    std::filesystem::create_directories(folder.path() / "other");
    write(folder.path() / "other" / "preferences.json.tmp-abcdef", "keep");
    // A write still going on holds the lock on its temporary file.
    write(parent / "preferences.json.tmp-locked", "in progress");
    const int inProgress = ::open((parent / "preferences.json.tmp-locked").c_str(), O_RDONLY | O_CLOEXEC);
    // A flock lock belongs to the open file description, so the store's own open meets it as
    // another's lock even within this process.
    ASSERT_EQ(::flock(inProgress, LOCK_EX), 0);

    std::unique_ptr<JsonPreferencesFile> preferences;
    ASSERT_TRUE(testing::returnsWithoutWaitingOn(parent / "preferences.json.tmp-fifo12",
                                                 [&] { preferences = std::make_unique<JsonPreferencesFile>(file); }));
    ::close(inProgress);
    EXPECT_EQ(preferences->integer("interval"), 10);
    for (const auto& name : killed) EXPECT_FALSE(std::filesystem::exists(parent / name)) << name;
    for (const auto& name : foreign) EXPECT_EQ(testing::fileContents(parent / name), "keep") << name;
    EXPECT_TRUE(std::filesystem::is_directory(parent / "preferences.json.tmp-folder"));
    EXPECT_TRUE(std::filesystem::is_fifo(parent / "preferences.json.tmp-fifo12"));
    EXPECT_TRUE(std::filesystem::is_symlink(parent / "preferences.json.tmp-link12"));
    EXPECT_EQ(testing::fileContents(outside), "keep");
    EXPECT_EQ(testing::fileContents(folder.path() / "other" / "preferences.json.tmp-abcdef"), "keep");
    EXPECT_EQ(testing::fileContents(parent / "preferences.json.tmp-locked"), "in progress");
}

TEST_F(JsonPreferencesFileTest, CorruptionsWithinOneSecondKeepEveryCopy) {
    std::filesystem::create_directories(file.parent_path());
    // Rounds this quick normally share a second, so the time alone cannot tell the copies apart
    // and the number at the end of the name must.
    for (int i = 0; i < 3; ++i) {
        write(file, "broken " + std::to_string(i));
        JsonPreferencesFile preferences(file);
        ASSERT_TRUE(preferences.movedAside());
    }
    // Gathers contents, not names: a copy overwritten by a later one would be missing from the
    // set.
    std::set<std::string> kept;
    for (const auto& aside : filesStarting(file.parent_path(), "preferences.json.corrupt-"))
        kept.insert(testing::fileContents(aside));
    EXPECT_EQ(kept, (std::set<std::string>{"broken 0", "broken 1", "broken 2"}));
}

TEST_F(JsonPreferencesFileTest, AFileThatCanNeitherBeReadNorMovedStaysUntouched) {
    // Mode 0 on the file stops reading and 0500 on the folder stops renaming or creating in it,
    // but root passes both.
    if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
    std::filesystem::create_directories(file.parent_path());
    write(file, R"({"interval": 10})");
    ::chmod(file.c_str(), 0);
    ::chmod(file.parent_path().c_str(), 0500);
    JsonPreferencesFile preferences(file);
    EXPECT_EQ(preferences.movedAside(), std::nullopt);
    preferences.setInteger("interval", 2);
    EXPECT_EQ(preferences.integer("interval"), 2);  // kept for this run
    ::chmod(file.parent_path().c_str(), 0700);
    ::chmod(file.c_str(), 0600);
    // Readable again only because both modes were put back just before. The 2 lived in memory
    // alone.
    EXPECT_EQ(testing::fileContents(file), R"({"interval": 10})");
}

TEST_F(JsonPreferencesFileTest, AFailedWriteLeavesThePreviousFileAndTheValue) {
    JsonPreferencesFile preferences(file);
    preferences.setInteger("interval", 10);
    // With a file in place of the folder, nothing can be written.
    const auto saved = folder.path() / "saved";
    std::filesystem::rename(file.parent_path(), saved);
    write(file.parent_path(), "not a folder");
    // The parent path is now a plain file, so no temporary can be made there. The store holds 2
    // while the saved file still says 10.
    preferences.setInteger("interval", 2);
    EXPECT_EQ(preferences.integer("interval"), 2);
    std::filesystem::remove(file.parent_path());
    std::filesystem::rename(saved, file.parent_path());
    EXPECT_EQ(JsonPreferencesFile(file).integer("interval"), 10);
    preferences.setBoolean("linkEnabled", false);  // the next write carries everything
    const JsonPreferencesFile reloaded(file);
    // The value from the failed write reached the disk along with linkEnabled.
    EXPECT_EQ(reloaded.integer("interval"), 2);
    EXPECT_EQ(reloaded.boolean("linkEnabled"), false);
}

TEST(XdgConfigHome, AbsoluteSettingElseHomeConfig) {
    const std::string savedHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    // Copied before the first setenv, which may make the pointer from getenv invalid. nullopt
    // keeps an unset variable apart from an empty one.
    const std::optional<std::string> config = savedConfig ? std::optional<std::string>(savedConfig) : std::nullopt;
    ::setenv("HOME", "/home/someone", 1);
    ::setenv("XDG_CONFIG_HOME", "/elsewhere/config", 1);
    EXPECT_EQ(xdgConfigHome(), "/elsewhere/config");
    EXPECT_EQ(JsonPreferencesFile::standardPath(), "/elsewhere/config/kelvora/preferences.json");
    ::setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // The XDG rules ask for absolute paths, so a relative setting is treated as if it were not
    // set.
    EXPECT_EQ(xdgConfigHome(), "/home/someone/.config");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(xdgConfigHome(), "/home/someone/.config");
    ::setenv("HOME", savedHome.c_str(), 1);
    if (config) ::setenv("XDG_CONFIG_HOME", config->c_str(), 1);
}

pid_t spawnWriter(const std::filesystem::path& file, std::vector<std::string> arguments, int out) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 gives the child a standard output without close-on-exec, so the pipe survives the exec.
    // With out at -1 the child shares this process's output.
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    // The program's path comes first by custom, then the file: {"a", "150"} becomes writer, file,
    // a, 150.
    arguments.insert(arguments.begin(), {KELVORA_PREFERENCES_WRITER, file.string()});
    std::vector<char*> argv;
    // The pointers lead into the strings, so they are taken only after the insert, which may move
    // them. The vector must then stay unchanged until the spawn.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error instead of setting errno, and pid has no dependable value
    // after a failure.
    return spawned == 0 ? pid : -1;
}

// Starts the writer on file; answers its pid once it has written once, or -1.
pid_t startWriter(const std::filesystem::path& file) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) return -1;
    const pid_t pid = spawnWriter(file, {}, out[1]);
    ::close(out[1]);
    // This process has closed its own write end, so a writer that dies early ends the pipe. poll
    // then returns at once, read gives 0, and it counts as not started, without the full 10
    // seconds.
    pollfd ready{out[0], POLLIN, 0};
    char line[8] = {};
    const bool started = pid > 0 && ::poll(&ready, 1, 10000) == 1 && ::read(out[0], line, sizeof line) > 0;
    ::close(out[0]);
    // A writer that runs but said nothing in time is killed and reaped, so none is left behind.
    if (pid > 0 && !started) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return started ? pid : -1;
}

TEST_F(JsonPreferencesFileTest, KillingTheWriterAtAnyPointLeavesAReadableFile) {
    // Printed with failures and at the end, so the same series of pauses can be used again.
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> pause(0, 4000);  // microseconds after the first write
    int killedMidWrite = 0;
    for (int round = 0; round < 25; ++round) {
        // The file carries over from round to round, so each writer starts on what the last killed
        // one left.
        const pid_t writer = startWriter(file);
        ASSERT_GT(writer, 0) << "the writer did not start";
        std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        ::kill(writer, SIGKILL);
        int status = 0;
        ::waitpid(writer, &status, 0);
        // Death by signal shows that the kill met a running writer, not one that had already
        // ended.
        ASSERT_TRUE(WIFSIGNALED(status)) << "seed " << seed;

        // A temporary still lying there means the kill fell within a write. It has to be counted
        // before the store below loads, since loading removes it.
        if (!filesStarting(file.parent_path(), "preferences.json.tmp-").empty()) ++killedMidWrite;
        // With exceptions off, broken text parses to a discarded value, which is not an object, so
        // it fails here with the seed instead of throwing.
        ASSERT_TRUE(nlohmann::json::parse(testing::fileContents(file), nullptr, false).is_object())
            << "round " << round << ", seed " << seed;
        const JsonPreferencesFile preferences(file);
        ASSERT_EQ(preferences.movedAside(), std::nullopt);
        // Whatever the killed write left behind goes when the preferences are next loaded.
        ASSERT_EQ(filesStarting(file.parent_path(), "preferences.json.tmp-"), std::vector<std::filesystem::path>{})
            << "round " << round << ", seed " << seed;
        ASSERT_TRUE(preferences.integer("round")) << "round " << round << ", seed " << seed;
        // The full 262,144 characters must be there; a missing padding counts as size 0.
        ASSERT_EQ(preferences.string("padding").value_or("").size(), 256u * 1024);
    }
    // Reported and not asserted, because where a kill lands is a matter of chance.
    RecordProperty("killedMidWrite", killedMidWrite);
    std::printf("killed mid-write in %d of 25 rounds (seed %u)\n", killedMidWrite, seed);
}

}  // namespace
}  // namespace kelvora::platform
