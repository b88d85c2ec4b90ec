/*
 * Checks which credential store is chosen for a session: the keyring when one answers on the
 * session bus, private files otherwise. The tests set the environment variables that name the bus
 * and the folders, then ask for a store and look in the files or the keyring for what was written.
 * sessionHasBus() is tested apart, since it tells whether a bus is named or has a socket, not
 * whether it answers. The process-wide store is one object that later calls return again, so its
 * environment must be in place first.
 */
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/linux/desktop/private_file_credential_store.h"
#include "platform/linux/desktop/secret_service_credential_store.h"
#include "platform/linux/desktop/system_credential_store.h"
#include "support/private_keyring.h"
#include "support/scoped_environment.h"
#include "support/temp_folder.h"

namespace kelvora::platform {
namespace {

// A listening socket at path, as a bus's socket looks to a client.
struct ListeningSocket {
    explicit ListeningSocket(const std::filesystem::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Cut to fit and still terminated; a path longer than sun_path would bind elsewhere, so
        // the temporary folder's path has to be short.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) ::listen(fd, 1);
    }
    // Closing ends the listening but leaves the socket's file at its path.
    ~ListeningSocket() { ::close(fd); }
    int fd = -1;
};

struct Chooser : ::testing::Test {
    testing::TempFolder temp;
    std::filesystem::path files = temp.path() / "secrets";
    testing::ScopedEnvironment environment;
};

TEST_F(Chooser, TakesTheKeyringWhereOneAnswersOnTheSessionBus) {
    testing::PrivateKeyring keyring;
    ASSERT_TRUE(keyring.running()) << keyring.failure();
    environment.set("DBUS_SESSION_BUS_ADDRESS", keyring.busAddress());
    const auto chosen = chooseCredentialStore(files);
    ASSERT_TRUE(chosen->write("macLinkLanKey", {1, 2, 3}));
    EXPECT_FALSE(std::filesystem::exists(files / "macLinkLanKey")) << "nothing goes to the files";
    // A second connection asks the keyring, so the value cannot come from anything the chosen
    // store remembers.
    const auto keyringItself = SecretServiceCredentialStore::connect();
    ASSERT_TRUE(keyringItself);
    EXPECT_EQ(keyringItself->read("macLinkLanKey").value, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(Chooser, TakesTheFilesWhereNoKeyringAnswers) {
    testing::PrivateBus busWithoutKeyring;
    ASSERT_TRUE(busWithoutKeyring.running());
    const std::filesystem::path runtime = temp.path() / "run";
    std::filesystem::create_directory(runtime);
    // A keyring the bus lists but fails to start is no keyring either.
    testing::PrivateBus busThatCannotStartOne({"org.freedesktop.secrets"});
    ASSERT_TRUE(busThatCannotStartOne.running());
    // A missing value means the variable is unset for that session, not empty.
    const struct {
        const char* what;
        std::optional<std::string> busAddress;
        std::optional<std::filesystem::path> runtimeFolder;
    } sessions[] = {
        {"a bus without a Secret Service", busWithoutKeyring.address().toStdString(), std::nullopt},
        {"a bus whose Secret Service cannot start", busThatCannotStartOne.address().toStdString(), std::nullopt},
        {"a bus address where nothing listens", "unix:path=" + (temp.path() / "no-bus").string(), std::nullopt},
        {"no bus named, none in the runtime folder", std::nullopt, runtime},
        {"no bus named, no runtime folder", std::nullopt, std::nullopt},
    };
    for (const auto& session : sessions) {
        SCOPED_TRACE(session.what);
        // Both variables are set or unset in each round, so no session inherits from the one
        // before.
        if (session.busAddress)
            environment.set("DBUS_SESSION_BUS_ADDRESS", *session.busAddress);
        else
            environment.unset("DBUS_SESSION_BUS_ADDRESS");
        if (session.runtimeFolder)
            environment.set("XDG_RUNTIME_DIR", session.runtimeFolder->string());
        else
            environment.unset("XDG_RUNTIME_DIR");
        const auto chosen = chooseCredentialStore(files);
        ASSERT_TRUE(chosen->write("macLinkLanKey", {4, 5}));
        EXPECT_EQ(chosen->read("macLinkLanKey").value, (std::vector<uint8_t>{4, 5}));
        EXPECT_TRUE(std::filesystem::is_regular_file(files / "macLinkLanKey"));
        // Without this the file would still be there next round, and the check for it would pass
        // with nothing written.
        ASSERT_TRUE(chosen->remove("macLinkLanKey"));
    }
}

TEST_F(Chooser, FindsTheSessionBusAsClientsDo) {
    const std::filesystem::path runtime = temp.path() / "run";
    std::filesystem::create_directory(runtime);
    environment.set("XDG_RUNTIME_DIR", runtime.string());
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/anywhere");
    EXPECT_TRUE(sessionHasBus()) << "named, whether or not it answers";
    environment.unset("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(sessionHasBus());
    std::filesystem::create_directory(runtime / "bus");
    EXPECT_FALSE(sessionHasBus()) << "a folder is no bus";
    // bind() fails on a path that exists, so the folder has to go first.
    std::filesystem::remove(runtime / "bus");
    const ListeningSocket bus(runtime / "bus");
    EXPECT_TRUE(sessionHasBus());
    // The socket still listens; the answer changes because the variable is read at each call and a
    // relative folder yields no bus.
    environment.set("XDG_RUNTIME_DIR", "relative/run");
    EXPECT_FALSE(sessionHasBus());
}

// The process's own store, with no bus: the files in the user's data folder.
TEST_F(Chooser, TheSystemStoreWithoutABusKeepsFilesInTheDataFolder) {
    // Set before the first call to systemCredentialStore(), since later calls return the store
    // made then.
    environment.set("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (temp.path() / "no-bus").string());
    environment.set("XDG_DATA_HOME", (temp.path() / "data").string());
    const auto store = systemCredentialStore();
    // A zero byte and 0xFF show that values are kept as raw bytes, not as text.
    ASSERT_TRUE(store->write("macLinkLanKey", {0, 0xFF}));
    EXPECT_EQ(store->read("macLinkLanKey").value, (std::vector<uint8_t>{0, 0xFF}));
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "data" / "kelvora" / "macLinkLanKey"));
    EXPECT_EQ(systemCredentialStore(), store) << "one store for the process";
}

}  // namespace
}  // namespace kelvora::platform
