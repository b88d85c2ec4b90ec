#include "tools/kelvora-phone/app/phone_account.h"

#include <sodium.h>

#include "link/cloud/cloud_texts.h"
#include "tools/kelvora-phone/app/figure_texts.h"
#include "tools/kelvora-phone/phone_cloud.h"

namespace kelvora {

namespace {

// The login checked against the server: the role logs in and belongs to the
// users. Throws PhoneCloudFailure.
void check(const CloudAccount::Login& login) { PhoneCloud cloud(login); }

}  // namespace

PhoneAccount::PhoneAccount(std::shared_ptr<platform::PreferencesStore> preferences,
                           std::shared_ptr<platform::CredentialStore> credentials, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), credentials_(std::move(credentials)) {
    if (const auto kept = preferences_->string(CloudAccount::preferenceKey)) server_ = QString::fromStdString(*kept);
}

PhoneAccount::~PhoneAccount() = default;

void PhoneAccount::start() {
    const auto kept = preferences_->string(CloudAccount::preferenceKey);
    if (!kept) return;
    busy_ = true;
    emit changed();
    // What is kept was checked when it was signed in: a server out of reach now
    // leaves it signed in, and the list says why it cannot be read.
    worker_.post([this, kept, credentials = credentials_] {
        const CloudAccount::Read read = CloudAccount::read(kept, *credentials);
        std::optional<CloudAccount::Login> login;
        std::string message;
        if (read.outcome == CloudAccount::Read::Outcome::found && read.key) {
            login = CloudAccount::Login{read.account, {}, *read.key};
        } else if (read.outcome == CloudAccount::Read::Outcome::unavailable) {
            message = cloud_texts::iCloudUnavailable;
        }
        QMetaObject::invokeMethod(
            this, [this, login, message] { finish(login, message); }, Qt::QueuedConnection);
    });
}

void PhoneAccount::signIn(const QString& server, const QString& password) {
    if (busy_) return;
    std::string typed = password.toStdString();
    if (typed.empty()) {
        message_ = phone_texts::needsPassword;
        emit changed();
        return;
    }
    busy_ = true;
    message_.clear();
    emit changed();
    worker_.post([this, connection = server.trimmed().toStdString(), typed = std::move(typed)]() mutable {
        auto checked = std::make_shared<Checked>();
        checked->message = cloud_texts::cloudFailed;
        const auto given = platform::splitConnection(connection);
        // Only the password has a place in the credential store: no other secret may ride in the string.
        if (given && given->otherSecrets.empty()) {
            const auto account = CloudAccount::fromCommandLine(*given, typed);
            checked->connection = account.connection;
            checked->login = CloudAccount::login(account.connection, std::string(typed));
            try {
                if (checked->login) check(*checked->login);
            } catch (const PhoneCloudFailure& e) {
                checked->login.reset();
                checked->message = e.userText();
            }
        }
        if (checked->login) checked->password = typed;  // a copy: the original is wiped next
        sodium_memzero(typed.data(), typed.size());
        QMetaObject::invokeMethod(
            this, [this, checked] { keep(*checked); }, Qt::QueuedConnection);
    });
}

PhoneAccount::Checked::~Checked() { sodium_memzero(password.data(), password.size()); }

void PhoneAccount::keep(Checked& checked) {
    // The preferences belong to the main thread: what was checked is kept here.
    if (checked.login && !CloudAccount::store(*preferences_, *credentials_, checked.connection, checked.password)) {
        checked.login.reset();
        checked.message = cloud_texts::iCloudUnavailable;
    }
    sodium_memzero(checked.password.data(), checked.password.size());
    const std::string message = checked.login ? std::string() : checked.message;
    finish(std::move(checked.login), message);
}

void PhoneAccount::signOut() {
    CloudAccount::forget(*preferences_, *credentials_);
    login_.reset();
    message_.clear();
    emit changed();
}

void PhoneAccount::finish(std::optional<CloudAccount::Login> login, const std::string& message) {
    busy_ = false;
    login_ = std::move(login);
    message_ = QString::fromStdString(message);
    if (const auto kept = preferences_->string(CloudAccount::preferenceKey)) server_ = QString::fromStdString(*kept);
    emit changed();
}

}  // namespace kelvora
