#pragma once

#include <memory>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "link/cloud/cloud_account.h"
#include "platform/credential_store.h"
#include "platform/preferences_store.h"
#include "platform/serial_executor.h"

namespace kelvora {

// The account the app is signed in to, kept as the computer keeps its own:
// the connection string without secrets in the app's preferences, the account
// password in the credential store (under the app's own item name, so that a
// computer signed in on the same desktop keeps its item). Signing in and
// deriving the key run on a thread of the account's own.
class PhoneAccount : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString server READ server NOTIFY changed)

public:
    static constexpr const char* credentialPrefix = "phone.";

    PhoneAccount(std::shared_ptr<platform::PreferencesStore> preferences,
                 std::shared_ptr<platform::CredentialStore> credentials, QObject* parent = nullptr);
    ~PhoneAccount() override;

    bool signedIn() const { return login_.has_value(); }
    bool busy() const { return busy_; }
    QString message() const { return message_; }
    QString server() const { return server_; }
    // The login while signed in.
    const std::optional<CloudAccount::Login>& login() const { return login_; }

    // Signs in with what is kept, if anything.
    void start();
    Q_INVOKABLE void signIn(const QString& server, const QString& password);
    Q_INVOKABLE void signOut();

signals:
    void changed();

private:
    // A sign-in the server accepted, to be kept; the password is wiped when it goes.
    struct Checked {
        std::optional<CloudAccount::Login> login;
        std::string connection;
        std::string password;
        std::string message;
        ~Checked();
    };
    void keep(Checked& checked);
    void finish(std::optional<CloudAccount::Login> login, const std::string& message);

    std::shared_ptr<platform::PreferencesStore> preferences_;
    std::shared_ptr<platform::CredentialStore> credentials_;
    std::optional<CloudAccount::Login> login_;
    bool busy_ = false;
    QString message_;
    QString server_;
    platform::SerialExecutor worker_;  // last: joined before the rest goes
};

}  // namespace kelvora
