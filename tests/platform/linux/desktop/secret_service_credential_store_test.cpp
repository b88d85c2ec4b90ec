/*
 * Runs SecretServiceCredentialStore against a real keyring on a private session bus, and checks
 * what it stores, what it answers when the keyring is locked or silent, and that no secret lands
 * in a file in clear. The store finds its service through DBUS_SESSION_BUS_ADDRESS, so that
 * variable has to point to the private bus before connect is called. A failed connect gives a null
 * pointer, which the tests check before they use a store.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/secret_service_credential_store.h"
#include "support/file_contents.h"
#include "support/private_keyring.h"
#include "support/scoped_environment.h"

namespace kelvora::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using Outcome = CredentialRead::Outcome;

// Every regular file under folder that holds needle anywhere in it.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, const std::string& needle) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && testing::fileContents(entry.path()).find(needle) != std::string::npos)
            found.push_back(entry.path());
    }
    return found;
}

// Writes two lower-case digits per byte, the high half first: 0xA5 gives digits[10] and digits[5],
// so "a5". It serves to look for a secret that was stored as hex text.
std::string hex(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const uint8_t b : bytes) text += {digits[b >> 4], digits[b & 15]};
    return text;
}

// A real keyring, made and unlocked for each test, on the session bus the
// test's process sees.
struct KeyringStore : ::testing::Test {
    // A failed ASSERT in here keeps the test body from running, so the tests can use store without
    // checking it for null.
    void SetUp() override {
        ASSERT_TRUE(keyring.running()) << keyring.failure();
        environment.set("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress());
        store = SecretServiceCredentialStore::connect();
        ASSERT_TRUE(store) << "the keyring's Secret Service did not answer";
    }

    // Declared first and so destroyed last: the keyring is still there while the store is taken
    // down.
    testing::PrivateKeyring keyring;
    testing::ScopedEnvironment environment;
    std::unique_ptr<SecretServiceCredentialStore> store;
};

TEST_F(KeyringStore, GivesBackExactlyTheBytesWritten) {
    Bytes everyByte;
    // Counts down so that the value begins with 0xFF and ends with a zero byte, which a C string
    // would lose.
    for (int b = 255; b >= 0; --b) everyByte.push_back(uint8_t(b));
    const std::pair<std::string, Bytes> items[] = {
        {"macLinkLanKey", {0, 0xFF, 0, 1, 0xFE, 0xFF, 0, 0, 0x80, 0x7F, 0, 0xFF}},
        {"every byte value", everyByte},
        {"cloudPassword:postgresql://alice@db.example:5432/kelvora", {'p', 'w', '\n', 0}},
        {"名前", {'x'}},
    };
    // All items are written before the first is read, so one overwriting another would be noticed.
    for (const auto& [name, value] : items) ASSERT_TRUE(store->write(name, value)) << name;
    for (const auto& [name, value] : items) {
        const CredentialRead read = store->read(name);
        EXPECT_EQ(read.outcome, Outcome::found) << name;
        EXPECT_EQ(read.value, value) << name;
    }
    // Another connection, as the next run of the application makes, finds them too.
    const auto later = SecretServiceCredentialStore::connect();
    ASSERT_TRUE(later);
    EXPECT_EQ(later->read("macLinkLanKey").value, items[0].second);
}

TEST_F(KeyringStore, ReplacesAndRemovesAnItem) {
    EXPECT_EQ(store->read("macLinkLanKey").outcome, Outcome::absent);
    EXPECT_TRUE(store->remove("macLinkLanKey")) << "nothing to remove";
    ASSERT_TRUE(store->write("macLinkLanKey", Bytes(32, 1)));
    ASSERT_TRUE(store->write("other", {7}));
    // Shorter than the value it replaces, and written while another item exists, so both leftover
    // bytes and a mix-up of the two items would show.
    ASSERT_TRUE(store->write("macLinkLanKey", Bytes(16, 2)));
    EXPECT_EQ(store->read("macLinkLanKey").value, Bytes(16, 2));

    EXPECT_TRUE(store->remove("macLinkLanKey"));
    EXPECT_EQ(store->read("macLinkLanKey").outcome, Outcome::absent);
    EXPECT_EQ(store->read("other").value, Bytes{7}) << "only the named item goes";
    ASSERT_TRUE(store->write("macLinkLanKey", Bytes(32, 3))) << "written again after its removal";
    EXPECT_EQ(store->read("macLinkLanKey").value, Bytes(32, 3));
}

TEST_F(KeyringStore, KeepsTheValueOutOfEveryFileInClear) {
    // The size is taken before writing so that the test can show the keyring file grew. Without
    // that, the searches below would also pass if nothing had been stored on disk.
    const auto keyringBefore = std::filesystem::file_size(keyring.loginKeyring());
    const std::string marker = "kelvora-secret-in-clear-7f3a";
    Bytes value(marker.begin(), marker.end());
    // These bytes make the value something other than text. The plain search therefore looks for
    // the marker alone, while the hex search covers the whole value.
    for (const uint8_t b : {0x00, 0xFF, 0x13, 0x37}) value.push_back(b);
    ASSERT_TRUE(store->write("cloudPassword:alice", value));
    ASSERT_TRUE(store->write("macLinkLanKey", value));
    ASSERT_EQ(store->read("macLinkLanKey").value, value);

    EXPECT_GT(std::filesystem::file_size(keyring.loginKeyring()), keyringBefore) << "the keyring file holds them";
    // The keyring's home holds its files and the preferences' folder.
    EXPECT_EQ(filesHolding(keyring.home(), marker), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(keyring.home(), hex(value)), std::vector<std::string>{});
}

TEST_F(KeyringStore, ALockedKeyringIsNeitherReadNorWrittenNorUnlocked) {
    ASSERT_TRUE(store->write("macLinkLanKey", Bytes(32, 1)));
    ASSERT_TRUE(keyring.lock());
    EXPECT_EQ(store->read("macLinkLanKey").outcome, Outcome::unavailable) << "there, but locked: not absent";
    EXPECT_FALSE(store->write("macLinkLanKey", Bytes(32, 2)));
    EXPECT_FALSE(store->write("new item", Bytes(32, 2)));
    EXPECT_FALSE(store->remove("macLinkLanKey"));
    // Absence can be told even while the keyring is locked. It also shows that the refused write
    // above left no item behind.
    EXPECT_EQ(store->read("new item").outcome, Outcome::absent);
}

TEST_F(KeyringStore, AKeyringThatStopsAnsweringEndsEachCallAtItsDeadline) {
    // Uses a connection of its own with a deadline of 300 milliseconds, so that each unanswered
    // call below ends soon.
    const auto impatient = SecretServiceCredentialStore::connect(std::chrono::milliseconds(300));
    ASSERT_TRUE(impatient);
    ASSERT_TRUE(impatient->write("macLinkLanKey", Bytes(32, 1)));

    keyring.pause();
    EXPECT_EQ(impatient->read("macLinkLanKey").outcome, Outcome::unavailable);
    EXPECT_FALSE(impatient->write("macLinkLanKey", Bytes(32, 2)));
    EXPECT_FALSE(impatient->remove("macLinkLanKey"));
    // Connecting is bound by the deadline too, and gives null when the service does not reply in
    // time.
    EXPECT_FALSE(SecretServiceCredentialStore::connect(std::chrono::milliseconds(300)));

    keyring.resume();
    // Checks the old value to show that the write and the removal reported as failed during the
    // pause did not take effect afterwards.
    EXPECT_EQ(impatient->read("macLinkLanKey").value, Bytes(32, 1)) << "answers again, nothing changed";
}

// Covers two ways of finding nothing: a bus that runs without a Secret Service on it, and an
// address where there is no bus at all. Both must give null.
TEST(SecretServiceConnect, FindsNoServiceWhereNoneAnswers) {
    testing::PrivateBus emptyBus;
    ASSERT_TRUE(emptyBus.running());
    testing::ScopedEnvironment environment;
    environment.set("DBUS_SESSION_BUS_ADDRESS", emptyBus.address().toStdString());
    EXPECT_FALSE(SecretServiceCredentialStore::connect());
    testing::TempFolder temp;
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
    EXPECT_FALSE(SecretServiceCredentialStore::connect());
}

}  // namespace
}  // namespace kelvora::platform
