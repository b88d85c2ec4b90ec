// Signing in and out with the real executable, in a HOME of its own with no
// keyring, so the password goes to the private credential file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

#include "link/cloud_field.h"
#include "link/mac_link_crypto.h"
#include "support/file_contents.h"
#include "support/postgres/private_postgres.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using testing::PrivatePostgres;
using testing::TestRole;

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

class CloudSignInEndToEnd : public ::testing::Test {
protected:
    ProcessRun kelvora(const QStringList& arguments, const std::string& input = {}) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", QString::fromStdString(home_.path().string()));
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.path() / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((home_.path() / "data").string()));
        for (const char* name : {"DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR", "PGPASSWORD", "PGPASSFILE"})
            environment.remove(name);
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(KELVORA_EXECUTABLE, arguments);
        process.write(input.data(), static_cast<qint64>(input.size()));
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(60'000));
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                process.readAllStandardOutput().toStdString(), process.readAllStandardError().toStdString()};
    }
    // The files under HOME holding any of the texts.
    std::vector<std::filesystem::path> filesHolding(const std::vector<std::string>& texts) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.path())) {
            if (!entry.is_regular_file()) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream contents;
            contents << in.rdbuf();
            for (const auto& text : texts) {
                if (contents.str().find(text) != std::string::npos) found.push_back(entry.path());
            }
        }
        return found;
    }
    std::filesystem::path preferences() const { return home_.path() / "config" / "kelvora" / "preferences.json"; }
    std::filesystem::path passwordFile() const { return home_.path() / "data" / "kelvora" / "cloudPassword"; }
    static size_t lines(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

    PrivatePostgres& server_ = PrivatePostgres::shared();
    testing::TempFolder home_;
};

TEST_F(CloudSignInEndToEnd, SignsInWithThePasswordFromStandardInputAndOutAgain) {
    const std::string password = server_.password(TestRole::alice);
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    const ProcessRun in = kelvora({"--cloud-sign-in", connection}, password + "\n");
    EXPECT_EQ(in.status, 0) << in.err;
    EXPECT_EQ(lines(in.out), 1u);
    EXPECT_NE(in.out.find("alice"), std::string::npos) << in.out;
    EXPECT_NE(in.out.find("127.0.0.1:" + std::to_string(server_.port())), std::string::npos) << in.out;
    EXPECT_EQ(in.err, "");

    // The password, and the key it gives, are in the credential file only.
    const SymmetricKey key = MacLinkCrypto::deriveAccountKey(password, "alice");
    const std::string keyBytes(key.bytes().begin(), key.bytes().end());
    EXPECT_EQ(filesHolding({password}), std::vector<std::filesystem::path>{passwordFile()});
    EXPECT_TRUE(filesHolding({keyBytes, CloudField::base64(key.bytes())}).empty());
    EXPECT_EQ(in.out.find(password), std::string::npos);
    EXPECT_EQ(filesHolding({"cloudAccount"}), std::vector<std::filesystem::path>{preferences()});

    const ProcessRun out = kelvora({"--cloud-sign-out"});
    EXPECT_EQ(out.status, 0) << out.err;
    EXPECT_EQ(lines(out.out), 1u);
    EXPECT_TRUE(filesHolding({"cloudAccount", password}).empty());
    EXPECT_FALSE(std::filesystem::exists(passwordFile()));
}

TEST_F(CloudSignInEndToEnd, AWrongPasswordSaysWhyAndKeepsNothing) {
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    const ProcessRun in = kelvora({"--cloud-sign-in", connection}, "not the password\n");
    EXPECT_EQ(in.status, 1);
    EXPECT_EQ(in.out, "");
    EXPECT_EQ(lines(in.err), 1u) << in.err;
    EXPECT_EQ(in.err.find("not the password"), std::string::npos);
    EXPECT_TRUE(filesHolding({"cloudAccount", "not the password"}).empty());
}

TEST_F(CloudSignInEndToEnd, NoSecretOfTheConnectionStringReachesThePreferencesFile) {
    const std::string password = server_.password(TestRole::alice);
    const std::string uri = "postgresql://alice@127.0.0.1:" + std::to_string(server_.port()) + "/kelvora";

    const ProcessRun refused =
        kelvora({"--cloud-sign-in", QString::fromStdString(uri + "?sslpassword=hunter2")}, password + "\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(lines(refused.err), 1u) << refused.err;
    EXPECT_NE(refused.err.find("sslpassword"), std::string::npos) << refused.err;
    EXPECT_TRUE(filesHolding({"hunter2", "sslpassword", password}).empty());

    const ProcessRun in = kelvora({"--cloud-sign-in", QString::fromStdString(uri + "?password=" + password)}, "\n");
    ASSERT_EQ(in.status, 0) << in.err;
    const std::string kept = testing::fileContents(preferences());
    EXPECT_NE(kept.find("cloudAccount"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("password"), std::string::npos) << kept;
    EXPECT_EQ(filesHolding({password}), std::vector<std::filesystem::path>{passwordFile()});
}

TEST_F(CloudSignInEndToEnd, ACredentialFolderNotPrivatelyTheUsersIsNotUsedAndSaysWhy) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder needs root";
    const std::filesystem::path folder = passwordFile().parent_path();
    const std::filesystem::path elsewhere = home_.path() / "elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
        const char* why;
    } cases[] = {
        {"a link to a folder of the user's",
         [&] {
             std::filesystem::create_directories(elsewhere);
             std::filesystem::create_directories(folder.parent_path());
             std::filesystem::create_directory_symlink(elsewhere, folder);
         },
         "is not a folder of this user's own"},
        {"another user's folder open to all",
         [&] {
             std::filesystem::create_directories(folder);
             ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         },
         "is not a folder of this user's own"},
    };
    const std::string password = server_.password(TestRole::alice);
    const QString connection = QString::fromStdString(server_.connectionStringWithoutPassword(TestRole::alice));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(elsewhere);
        std::filesystem::remove_all(folder);
        c.make();
        const ProcessRun in = kelvora({"--cloud-sign-in", connection}, password + "\n");
        EXPECT_EQ(in.status, 1);
        EXPECT_EQ(in.err, "kelvora: credentials: " + folder.string() + " " + c.why +
                              "; no secret is read or kept there\n"
                              "kelvora: not signed in: the password could not be kept in the credential store\n");
        EXPECT_TRUE(filesHolding({password, "cloudAccount"}).empty());
    }
}

}  // namespace
}  // namespace kelvora
