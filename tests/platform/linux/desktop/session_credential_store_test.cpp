/*
 * Runs the session's credential store against a real keyring on a private bus, with private files
 * in a temporary folder beside it. SetUp names that bus in the environment before a test builds a
 * store, because the connection calls take no address. The tests pause and resume the keyring and
 * look at the files directly, to see where a secret went and that a slow keyring is not mistaken
 * for an empty one. A counter in the fixture tells how often the store tried to connect.
 */
#include <gtest/gtest.h>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "platform/linux/desktop/secret_service_credential_store.h"
#include "platform/linux/desktop/session_credential_store.h"
#include "support/private_keyring.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;
using Outcome = CredentialRead::Outcome;

// A session with a real keyring on its bus, and the private files beside it.
struct SessionStore : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(keyring.running()) << keyring.failure();
        environment.set("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress());
    }

    // The session's store, asking the keyring with a short deadline.
    std::unique_ptr<SessionCredentialStore> store(std::chrono::milliseconds retrySpacing = 0ms) {
        return std::make_unique<SessionCredentialStore>(
            std::make_unique<PrivateFileCredentialStore>(files),
            [this]() -> std::unique_ptr<CredentialStore> {
                // Counted before connecting, so an attempt that runs into its deadline counts too.
                ++connections;
                return SecretServiceCredentialStore::connect(300ms);
            },
            [] { return SecretServiceCredentialStore::presentOnBus(300ms); }, retrySpacing);
    }
    bool inFiles(const std::string& name) const { return std::filesystem::exists(files / name); }

    testing::PrivateKeyring keyring;
    testing::ScopedEnvironment environment;
    testing::TempFolder temp;
    // Initialised from temp, so it has to stay declared after it.
    std::filesystem::path files = temp.path() / "secrets";
    int connections = 0;
};

TEST_F(SessionStore, AKeyringThatAnswersLateIsUsedThenAndTheFilesGetNothingMeanwhile) {
    const Bytes key(32, 7);
    ASSERT_TRUE(SecretServiceCredentialStore::connect()->write("macLinkLanKey", key));
    keyring.pause();  // a login session whose keyring is slow to answer
    // With no spacing between retries, the read after resume() asks the keyring at once.
    const auto session = store();
    EXPECT_EQ(session->read("macLinkLanKey").outcome, Outcome::unavailable) << "not taken for absent";
    EXPECT_FALSE(session->write("macLinkLanKey", Bytes(32, 8)));
    EXPECT_FALSE(session->write("cloudPassword", {'p', 'w'}));
    EXPECT_FALSE(session->remove("cloudPassword"));
    EXPECT_FALSE(inFiles("macLinkLanKey"));
    EXPECT_FALSE(inFiles("cloudPassword"));

    keyring.resume();
    const CredentialRead later = session->read("macLinkLanKey");
    EXPECT_EQ(later.outcome, Outcome::found);
    EXPECT_EQ(later.value, key) << "the key the keyring kept, not a new one";
    ASSERT_TRUE(session->write("cloudPassword", {'p', 'w'}));
    EXPECT_FALSE(inFiles("cloudPassword"));
}

TEST_F(SessionStore, ASecretTheFilesTookWhileNoKeyringRanMovesIntoTheKeyring) {
    ASSERT_TRUE(PrivateFileCredentialStore(files).write("cloudPassword", {'s', 'e', 'c'}));
    // The same name holds 1 in the files and 2 in the keyring, so the value read tells which one
    // was used.
    ASSERT_TRUE(PrivateFileCredentialStore(files).write("stale", {1}));
    ASSERT_TRUE(SecretServiceCredentialStore::connect()->write("stale", {2}));
    const auto session = store();

    EXPECT_EQ(session->read("cloudPassword").value, (Bytes{'s', 'e', 'c'}));
    EXPECT_FALSE(inFiles("cloudPassword")) << "moved, not copied";
    EXPECT_EQ(SecretServiceCredentialStore::connect()->read("cloudPassword").value, (Bytes{'s', 'e', 'c'}));

    EXPECT_EQ(session->read("stale").value, Bytes{2}) << "the keyring's own item wins";
    ASSERT_TRUE(session->write("stale", {3}));
    EXPECT_FALSE(inFiles("stale")) << "the older copy goes once the keyring holds the new one";
    ASSERT_TRUE(session->remove("stale"));
    // The file's copy went at the write above; had it stayed, this read could bring the removed
    // secret back.
    EXPECT_EQ(session->read("stale").outcome, Outcome::absent);
}

TEST_F(SessionStore, AStalledKeyringIsAskedAgainOnlyAfterTheSpacing) {
    keyring.pause();
    // The three calls below fall within the hour, so only the first may try to connect.
    const auto session = store(1h);
    EXPECT_EQ(session->read("macLinkLanKey").outcome, Outcome::unavailable);
    EXPECT_EQ(session->read("macLinkLanKey").outcome, Outcome::unavailable);
    EXPECT_FALSE(session->write("macLinkLanKey", Bytes(32, 1)));
    EXPECT_EQ(connections, 1) << "one deadline spent, not one per call";
}

}  // namespace
}  // namespace kelvora::platform
