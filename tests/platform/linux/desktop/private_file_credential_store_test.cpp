#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "support/file_contents.h"
#include "support/returns_without_waiting.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = CredentialRead::Outcome;

void writeFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
}

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes allByteValues() {
    Bytes bytes;
    for (int b = 0; b < 256; ++b) bytes.push_back(uint8_t(b));
    return bytes;
}

// The folder of the items is made on the first write, inside folders that do not exist yet.
struct FileStore : ::testing::Test {
    testing::TempFolder temp;
    std::filesystem::path folder = temp.path() / "data" / "kelvora";
    PrivateFileCredentialStore store{folder};
};

struct StoredItem {
    const char* what;
    std::string name;
    Bytes value;
    const char* fileName;
};

TEST_F(FileStore, GivesBackExactlyTheBytesWritten) {
    const StoredItem items[] = {
        {"a key with zeros and 0xFF",
         "macLinkLanKey",
         {0, 0xFF, 0, 1, 0xFE, 0xFF, 0, 0, 0x80, 0x7F, 0, 0xFF},
         "macLinkLanKey"},
        {"every byte value", "all bytes", allByteValues(), "all%20bytes"},
        {"nothing at all", "empty", {}, "empty"},
        {"the largest item", "large", Bytes(size_t{64} * 1024, 0xA5), "large"},
        {"a name with a URI",
         "cloudPassword:postgresql://alice@db.example:5432/kelvora",
         {'p', 'w', '\n', 0},
         "cloudPassword%3Apostgresql%3A%2F%2Falice%40db%2Eexample%3A5432%2Fkelvora"},
        {"a dot", ".", {1}, "%2E"},
        {"two dots", "..", {2}, "%2E%2E"},
        {"a slash", "../escape", {3}, "%2E%2E%2Fescape"},
        {"not ASCII", "名前", {4}, "%E5%90%8D%E5%89%8D"},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.what);
        ASSERT_TRUE(store.write(item.name, item.value));
        const CredentialRead read = store.read(item.name);
        EXPECT_EQ(read.outcome, Outcome::found);
        EXPECT_EQ(read.value, item.value);
        const std::filesystem::path file = folder / item.fileName;
        EXPECT_EQ(testing::fileContents(file), std::string(item.value.begin(), item.value.end()));
        EXPECT_EQ(modeOf(file), 0600u);
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
    EXPECT_EQ(entries(folder).size(), std::size(items)) << "one file per item, nothing left beside them";
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "escape"));
}

TEST_F(FileStore, NamesThatLookAlikeAreKeptApart) {
    const std::vector<std::string> names = {"a.b", "a%2Eb", "a_b", "a-b", "a b", "A.B"};
    for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(store.write(names[i], {uint8_t(i)}));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(store.read(names[i]).value, Bytes{uint8_t(i)}) << names[i];
}

TEST_F(FileStore, ReplacesAnItemWholeByRenaming) {
    ASSERT_TRUE(store.write("macLinkLanKey", Bytes(32, 1)));
    const std::filesystem::path file = folder / "macLinkLanKey";
    // What a write killed mid-way in an earlier run left behind.
    writeFile(folder / "macLinkLanKey.tmp-Ab12Cd", "half a secret", 0600);
    std::ifstream before(file, std::ios::binary);

    ASSERT_TRUE(store.write("macLinkLanKey", Bytes(16, 2)));
    EXPECT_EQ(store.read("macLinkLanKey").value, Bytes(16, 2));
    // The file that was open still holds all of the old value: the new one
    // came in under a new inode, never written over the old in place.
    std::stringstream old;
    old << before.rdbuf();
    EXPECT_EQ(old.str(), std::string(32, '\1'));
    EXPECT_EQ(entries(folder), std::vector<std::string>{"macLinkLanKey"});
}

TEST_F(FileStore, RemovesAnItemAndAnswersForOneThatIsNotThere) {
    EXPECT_EQ(store.read("macLinkLanKey").outcome, Outcome::absent) << "no folder yet";
    EXPECT_TRUE(store.remove("macLinkLanKey")) << "no folder yet";
    ASSERT_TRUE(store.write("macLinkLanKey", {1, 2, 3}));
    ASSERT_TRUE(store.write("other", {4}));
    EXPECT_EQ(store.read("missing").outcome, Outcome::absent);

    EXPECT_TRUE(store.remove("macLinkLanKey"));
    EXPECT_EQ(store.read("macLinkLanKey").outcome, Outcome::absent);
    EXPECT_TRUE(store.remove("macLinkLanKey")) << "already gone";
    EXPECT_EQ(entries(folder), std::vector<std::string>{"other"});
}

TEST_F(FileStore, RefusesNamesItCannotKeep) {
    const std::string tooLong(82, '/');  // 246 characters as a file name
    const std::string longest(81, '/');
    EXPECT_FALSE(store.write("", {1}));
    EXPECT_FALSE(store.write(tooLong, {1}));
    EXPECT_EQ(store.read(tooLong).outcome, Outcome::absent);
    EXPECT_TRUE(store.remove(tooLong));
    EXPECT_TRUE(store.write(longest, {1}));
    EXPECT_EQ(store.read(longest).value, Bytes{1});
    EXPECT_FALSE(store.write("huge", Bytes(64 * 1024 + 1, 0))) << "larger than any secret";
}

// What stands in an item's place when it was not put there by the store.
struct Intruder {
    const char* what;
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& elsewhere)> make;
    bool replaceable;
};

TEST_F(FileStore, RefusesWhatOthersCouldReadOrWhatIsNotAPrivateFile) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    const Intruder intruders[] = {
        {"readable by everyone (0644)", [](auto& file, auto&) { writeFile(file, "secret", 0644); }, true},
        {"readable by its group (0640)", [](auto& file, auto&) { writeFile(file, "secret", 0640); }, true},
        {"writable by others (0602)", [](auto& file, auto&) { writeFile(file, "secret", 0602); }, true},
        {"a link to a private file",
         [](auto& file, auto& elsewhere) {
             writeFile(elsewhere, "secret", 0600);
             std::filesystem::create_symlink(elsewhere, file);
         },
         true},
        {"a FIFO", [](auto& file, auto&) { ::mkfifo(file.c_str(), 0600); }, true},
        {"larger than any secret", [](auto& file, auto&) { writeFile(file, std::string(64 * 1024 + 1, 's'), 0600); },
         true},
        {"a folder", [](auto& file, auto&) { std::filesystem::create_directory(file); }, false},
    };
    int index = 0;
    for (const auto& intruder : intruders) {
        SCOPED_TRACE(intruder.what);
        const std::string name = "item" + std::to_string(index++);
        const std::filesystem::path file = folder / name, elsewhere = temp.path() / (name + ".elsewhere");
        intruder.make(file, elsewhere);

        CredentialRead read;
        EXPECT_TRUE(testing::returnsWithoutWaitingOn(file, [&] { read = store.read(name); }));
        EXPECT_EQ(read.outcome, Outcome::refused);
        EXPECT_TRUE(read.value.empty());

        EXPECT_EQ(store.write(name, {9, 9}), intruder.replaceable);
        if (!intruder.replaceable) continue;
        EXPECT_EQ(store.read(name).value, (Bytes{9, 9}));
        EXPECT_EQ(modeOf(file), 0600u);
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(testing::fileContents(elsewhere), "secret") << "the link's target is left alone";
        }
    }
}

TEST(PrivateFileCredentialStoreFolder, IsKelvoraInTheUsersDataFolder) {
    testing::ScopedEnvironment environment;
    environment.set("HOME", "/home/someone");
    environment.set("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/elsewhere/data/kelvora");
    environment.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/home/someone/.local/share/kelvora");
    environment.unset("XDG_DATA_HOME");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/home/someone/.local/share/kelvora");
}

}  // namespace
}  // namespace kelvora::platform
