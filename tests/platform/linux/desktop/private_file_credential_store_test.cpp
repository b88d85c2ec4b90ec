/*
 * Checks that PrivateFileCredentialStore keeps each secret in a file of its own, named after the
 * escaped item name, with mode 0600 in a 0700 folder. Most tests go through the fixture's store
 * and then look at the folder directly, since modes, leftovers and file names do not show through
 * read and write. Others first plant files, links or folders that the store did not make, and
 * check that it refuses, replaces, sweeps or leaves them. The read outcomes matter throughout:
 * absent, refused and unavailable each tell the caller something different.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "support/capturing_diagnostic_sink.h"
#include "support/file_contents.h"
#include "support/returns_without_waiting.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = CredentialRead::Outcome;

// The unnamed stream is closed at the end of its statement, so the text is on file before the mode
// changes. The mode is set by chmod because the one given at creation would be cut down by the
// umask.
void writeFile(const std::filesystem::path& file, const std::string& text, mode_t mode) {
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), mode);
}

// Uses lstat, so a link is reported as itself and not as its target. The mask drops the file type
// bits and keeps the permission, set-id and sticky bits.
mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Directory order is unspecified, so the names are sorted afterwards to make them comparable
    // with a fixed list.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes allByteValues() {
    Bytes bytes;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int b = 0; b < 256; ++b) bytes.push_back(uint8_t(b));
    return bytes;
}

// The folder of the items is made on the first write, inside folders that do not exist yet.
struct FileStore : ::testing::Test {
    // The order of these members matters: folder is built from temp and store from folder.
    // Destruction runs the other way, so the store is gone before the temporary folder.
    testing::TempFolder temp;
    std::filesystem::path folder = temp.path() / "data" / "kelvora";
    PrivateFileCredentialStore store{folder};
};

// One item and the file name it must get. Bytes such as a space, dot, colon or slash become % and
// two upper-case hex digits; characters outside ASCII are escaped by their UTF-8 bytes, so 名 turns
// into the three escapes %E5%90%8D.
struct StoredItem {
    const char* what;
    std::string name;
    Bytes value;
    const char* fileName;
};

TEST_F(FileStore, GivesBackExactlyTheBytesWritten) {
    // Values with zero bytes inside and at the end would come back short if they were handled as C
    // strings anywhere. The large one is 65536 bytes, the most an item may hold.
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
        // For the empty item the outcome is the only thing that tells it from a missing one, as
        // the value is empty either way.
        EXPECT_EQ(read.outcome, Outcome::found);
        EXPECT_EQ(read.value, item.value);
        const std::filesystem::path file = folder / item.fileName;
        EXPECT_EQ(testing::fileContents(file), std::string(item.value.begin(), item.value.end()));
        EXPECT_EQ(modeOf(file), 0600u);
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder.parent_path()), 0700u);
    // Nine items must give nine files: fewer would mean two names share a file, more that a
    // temporary was left behind.
    EXPECT_EQ(entries(folder).size(), std::size(items)) << "one file per item, nothing left beside them";
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "escape"));
}

TEST_F(FileStore, NamesThatLookAlikeAreKeptApart) {
    const std::vector<std::string> names = {"a.b", "a%2Eb", "a_b", "a-b", "a b", "A.B"};
    // Everything is written before anything is read, so a shared file shows up as a later value.
    // If "a.b" and "a%2Eb" both became a%2Eb, reading "a.b" would give 1 instead of 0; the percent
    // sign therefore has to be escaped too.
    for (size_t i = 0; i < names.size(); ++i) ASSERT_TRUE(store.write(names[i], {uint8_t(i)}));
    for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(store.read(names[i]).value, Bytes{uint8_t(i)}) << names[i];
}

TEST_F(FileStore, ReplacesAnItemWholeByRenaming) {
    ASSERT_TRUE(store.write("macLinkLanKey", Bytes(32, 1)));
    const std::filesystem::path file = folder / "macLinkLanKey";
    // What a write killed mid-way in an earlier run left behind.
    writeFile(folder / "macLinkLanKey.tmp-Ab12Cd", "half a secret", 0600);
    // Opened before the replacement, so this stream stays bound to the old inode even after its
    // name points to the new file.
    std::ifstream before(file, std::ios::binary);

    // The new value is shorter than the old one, 16 bytes after 32, so a write that left the old
    // tail in place would be noticed.
    ASSERT_TRUE(store.write("macLinkLanKey", Bytes(16, 2)));
    EXPECT_EQ(store.read("macLinkLanKey").value, Bytes(16, 2));
    // The file that was open still holds all of the old value: the new one
    // came in under a new inode, never written over the old in place.
    std::stringstream old;
    old << before.rdbuf();
    EXPECT_EQ(old.str(), std::string(32, '\1'));
    // The leftover was planted after the fixture's store was made, so a sweep at construction
    // cannot have taken it. It has to be gone once the item is written again.
    EXPECT_EQ(entries(folder), std::vector<std::string>{"macLinkLanKey"});
}

// Removing something that is not there counts as success, so a caller may repeat a removal. This
// holds both before the folder exists and after the item has gone.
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
    // Each slash takes three characters once escaped, so 82 make 246 and 81 make 243. A temporary
    // adds eleven more, as in .tmp-Ab12Cd: 243 + 11 = 254 still fits the 255 bytes Linux allows
    // for a file name, while 246 + 11 = 257 does not.
    const std::string tooLong(82, '/');  // 246 characters as a file name
    const std::string longest(81, '/');
    EXPECT_FALSE(store.write("", {1}));
    EXPECT_FALSE(store.write(tooLong, {1}));
    // A name that cannot be written cannot have an item either, so reading it says absent and
    // removing it succeeds.
    EXPECT_EQ(store.read(tooLong).outcome, Outcome::absent);
    EXPECT_TRUE(store.remove(tooLong));
    EXPECT_TRUE(store.write(longest, {1}));
    EXPECT_EQ(store.read(longest).value, Bytes{1});
    // One byte above the 65536 that the largest item in the round trip test uses.
    EXPECT_FALSE(store.write("huge", Bytes(64 * 1024 + 1, 0))) << "larger than any secret";
}

// What stands in an item's place when it was not put there by the store.
struct Intruder {
    const char* what;
    // Puts the intruder at file. The second path lies outside the store's folder and is used by
    // the link case for its target.
    std::function<void(const std::filesystem::path& file, const std::filesystem::path& elsewhere)> make;
    // Whether a write may put a proper item in the intruder's place. Renaming a file over another
    // file, a link or a FIFO works, but not over a folder.
    bool replaceable;
};

TEST_F(FileStore, RefusesWhatOthersCouldReadOrWhatIsNotAPrivateFile) {
    // The folder is made beforehand with the mode the store wants, so a refusal below can only
    // come from the item itself.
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
        // Opening a FIFO for reading normally blocks until a writer appears, so it is checked that
        // the read returns as well as what it returns.
        EXPECT_TRUE(testing::returnsWithoutWaitingOn(file, [&] { read = store.read(name); }));
        // Refused, not absent: something is there under this name, but its content must not be
        // handed out.
        EXPECT_EQ(read.outcome, Outcome::refused);
        EXPECT_TRUE(read.value.empty());

        EXPECT_EQ(store.write(name, {9, 9}), intruder.replaceable);
        if (!intruder.replaceable) continue;
        EXPECT_EQ(store.read(name).value, (Bytes{9, 9}));
        EXPECT_EQ(modeOf(file), 0600u);
        // symlink_status does not follow links, so this holds only if the link itself was replaced
        // by a file. A write through the link would leave it in place.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        // Only the link case creates this file; for the other intruders there is nothing to
        // compare.
        if (std::filesystem::exists(elsewhere)) {
            EXPECT_EQ(testing::fileContents(elsewhere), "secret") << "the link's target is left alone";
        }
    }
}

// A temporary is recognised by an item's file name, then .tmp- and exactly six letters or digits,
// and it must be a regular file. The lists below hold names that fit and names that miss by one
// condition each.
TEST_F(FileStore, SweepsTheTemporariesOfKilledWritesWhenMadeAndNothingElse) {
    ASSERT_TRUE(store.write("cloudPassword", {'o', 'l', 'd'}));
    const std::filesystem::path elsewhere = temp.path() / "elsewhere";
    writeFile(elsewhere, "not ours to remove", 0600);
    // What writes killed mid-way in an earlier run left: the secret each was writing.
    const std::vector<std::string> leftovers = {"cloudPassword.tmp-Ab12Cd", "macLinkLanKey.tmp-zz9ZZ0",
                                                "cloudPassword%3Aother.tmp-000000"};
    for (const auto& name : leftovers) writeFile(folder / name, "half a secret", 0600);
    // The last two have well-formed temporary names, so it is their type alone that saves them.
    const std::vector<std::string> kept = {
        "cloudPassword",
        "cloudPassword.tmp-Ab12C",    // not six letters or digits
        "cloudPassword.tmp-Ab12Cd7",  // nor seven
        "notes.txt.tmp-Ab12Cd",       // not an item's file: items' names never hold a '.'
        "cloudPassword.tmp-Link00",   // a link, never followed
        "cloudPassword.tmp-Fold00",   // a folder
    };
    // The plain cloudPassword is the real item written above, so it is left out here and keeps its
    // value.
    for (const auto& name : kept) {
        if (name.ends_with("Link00"))
            std::filesystem::create_symlink(elsewhere, folder / name);
        else if (name.ends_with("Fold00"))
            std::filesystem::create_directory(folder / name);
        else if (name != "cloudPassword")
            writeFile(folder / name, "someone else's", 0600);
    }

    // Stands for the next run of the application. The fixture's store was constructed before the
    // leftovers were planted, so a second one is needed to sweep them.
    PrivateFileCredentialStore next{folder};

    std::vector<std::string> left = kept;
    std::sort(left.begin(), left.end());
    EXPECT_EQ(entries(folder), left) << "only the temporaries of its own items are removed";
    // Shows that the link in the folder was not followed to the file it points to.
    EXPECT_EQ(testing::fileContents(elsewhere), "not ours to remove");
    EXPECT_EQ(next.read("cloudPassword").value, (Bytes{'o', 'l', 'd'}));
}

// A folder in the store's place that the store must not use: whatever is in it
// is not read, and nothing is written there.
struct ForeignFolder {
    const char* what;
    std::function<void(const std::filesystem::path& folder, const std::filesystem::path& elsewhere)> make;
    // The middle part of the one diagnostic line expected for this case; the comparison at the end
    // of the test puts the folder's path before it.
    const char* why;
};

TEST_F(FileStore, UsesNoFolderThatIsALinkAnotherUsersOrWritableByOthers) {
    // Sets the mode explicitly after creating the folder, because the umask would otherwise take
    // away the group and other write bits that some cases depend on.
    const auto folderOf = [](const std::filesystem::path& where, mode_t mode, uid_t owner) {
        std::filesystem::create_directories(where);
        ASSERT_EQ(::chown(where.c_str(), owner, ::getegid()), 0);
        ASSERT_EQ(::chmod(where.c_str(), mode), 0);
    };
    // Only root may give a folder to another user. For anyone else this is the user's own id, and
    // the test is skipped before a case is made.
    const uid_t other = ::geteuid() == 0 ? 65534 : ::geteuid();
    const ForeignFolder cases[] = {
        {"a link to a private folder of this user's",
         [&](auto& f, auto& elsewhere) {
             folderOf(elsewhere, 0700, ::geteuid());
             std::filesystem::create_directories(f.parent_path());
             std::filesystem::create_directory_symlink(elsewhere, f);
         },
         "is not a folder of this user's own"},
        {"another user's folder open to all (0777)", [&](auto& f, auto&) { folderOf(f, 0777, other); },
         "is not a folder of this user's own"},
        {"another user's private folder", [&](auto& f, auto&) { folderOf(f, 0700, other); },
         "is not a folder of this user's own"},
        {"this user's folder writable by all (0777)", [&](auto& f, auto&) { folderOf(f, 0777, ::geteuid()); },
         "is writable by other users"},
        {"this user's folder writable by its group (0770)", [&](auto& f, auto&) { folderOf(f, 0770, ::geteuid()); },
         "is writable by other users"},
        {"a file",
         [&](auto& f, auto&) {
             std::filesystem::create_directories(f.parent_path());
             writeFile(f, "", 0600);
         },
         "is not a folder of this user's own"},
    };
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    int index = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::filesystem::path place = temp.path() / std::to_string(index) / "kelvora";
        const std::filesystem::path elsewhere = temp.path() / (std::to_string(index++) + ".elsewhere");
        c.make(place, elsewhere);
        // is_directory follows links, so the link case plants its files through the link. In the
        // case of a plain file neither path is a folder and nothing is planted.
        const std::filesystem::path holds = std::filesystem::is_directory(place) ? place : elsewhere;
        if (std::filesystem::is_directory(holds)) {
            writeFile(holds / "cloudPassword", "planted", 0600);
            // Has the form of a temporary that construction sweeps from the store's own folder.
            // Here it must survive, since nothing in a foreign folder may be removed.
            writeFile(holds / "cloudPassword.tmp-Ab12Cd", "half a secret", 0600);
        }
        // Made before the store, so that a message given during construction is caught as well.
        testing::CapturingDiagnosticSink diagnostics;

        PrivateFileCredentialStore foreign{place};
        // Unavailable rather than absent, so that the caller does not conclude that no secret was
        // ever saved.
        EXPECT_EQ(foreign.read("cloudPassword").outcome, Outcome::unavailable);
        EXPECT_FALSE(foreign.write("cloudPassword", {'s', 'e', 'c'}));
        EXPECT_FALSE(foreign.write("new", {'s', 'e', 'c'}));
        EXPECT_FALSE(foreign.remove("cloudPassword"));

        if (std::filesystem::is_directory(holds)) {
            EXPECT_EQ(entries(holds), (std::vector<std::string>{"cloudPassword", "cloudPassword.tmp-Ab12Cd"}));
            EXPECT_EQ(testing::fileContents(holds / "cloudPassword"), "planted");
        }
        const auto lines = diagnostics.lines();
        // Construction and the four calls above all meet the same unusable folder, yet they must
        // produce a single line between them.
        ASSERT_EQ(lines.size(), 1u) << "said once";
        EXPECT_EQ(lines[0].second,
                  "credentials: " + place.string() + " " + c.why + "; no secret is read or kept there");
    }
}

// Mode 0755 lets others look but not change anything, so the store takes the folder and tightens
// it to 0700. That differs from 0770 and 0777, where others could already have put files in and
// the folder is refused.
TEST_F(FileStore, ClosesAFolderOfItsOwnThatOthersMayOnlyReadAndMakesNewOnesPrivate) {
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0755);
    ::chmod(folder.parent_path().c_str(), 0755);
    ASSERT_TRUE(store.write("cloudPassword", {1}));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(store.read("cloudPassword").value, Bytes{1});

    PrivateFileCredentialStore deeper{temp.path() / "a" / "b" / "kelvora"};
    // Reading must leave no trace on disk: the folders are created by the first write, which then
    // makes all three missing levels private.
    EXPECT_EQ(deeper.read("cloudPassword").outcome, Outcome::absent) << "nothing made for a read";
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "a"));
    ASSERT_TRUE(deeper.write("cloudPassword", {2}));
    for (const auto& made : {temp.path() / "a", temp.path() / "a" / "b", temp.path() / "a" / "b" / "kelvora"})
        EXPECT_EQ(modeOf(made), 0700u) << made;
}

TEST(PrivateFileCredentialStoreFolder, IsKelvoraInTheUsersDataFolder) {
    testing::ScopedEnvironment environment;
    environment.set("HOME", "/home/someone");
    environment.set("XDG_DATA_HOME", "/elsewhere/data");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/elsewhere/data/kelvora");
    // The XDG base directory rules call for ignoring a relative path, so the result is the same as
    // with the variable unset: .local/share under HOME.
    environment.set("XDG_DATA_HOME", "relative/data");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/home/someone/.local/share/kelvora");
    environment.unset("XDG_DATA_HOME");
    EXPECT_EQ(PrivateFileCredentialStore::standardFolder(), "/home/someone/.local/share/kelvora");
}

}  // namespace
}  // namespace kelvora::platform
