#include "link/mac_link_uploader.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QUuid>

#include "link/cloud_account.h"
#include "link/link_texts.h"
#include "link/postgres_cloud.h"
#include "link/postgres_push_channel.h"
#include "platform/credential_store.h"
#include "platform/logger.h"
#include "platform/no_notifications.h"
#include "platform/preferences_store.h"
#include "platform/remote_notifications.h"
#include "platform/scheduler.h"
#include "platform/watched_preference.h"
#include "store/app_settings.h"

namespace kelvora {

namespace {

constexpr const char* macIDKey = "macLinkID";

// The stored identifier, whatever it holds; a new upper-case UUID on first use.
std::string loadMacID(platform::PreferencesStore& defaults) {
    if (auto stored = defaults.string(macIDKey)) return *stored;
    std::string created = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
    defaults.setString(macIDKey, created);
    return created;
}

}  // namespace

MacLinkUploader::MacLinkUploader(Dependencies dependencies, QObject* parent)
    : LinkUploader(parent), services_(std::move(dependencies)), macID_(loadMacID(*services_.defaults)) {}

MacLinkUploader::~MacLinkUploader() = default;

MacLinkUploader& MacLinkUploader::shared() {
    // Never destroyed, like the process's link. The cloud and its pushes are
    // the account's PostgreSQL server, read afresh for each operation from
    // what sign-in (another process) last stored. Waking from sleep is not
    // watched yet.
    static MacLinkUploader* uploader = [] {
        const auto account = platform::watchStandardPreference(CloudAccount::preferenceKey);
        const auto credentials = platform::systemCredentialStore();
        std::vector<std::string> arguments;
        for (const QString& argument : QCoreApplication::arguments()) arguments.push_back(argument.toStdString());
        const bool available =
            PostgresCloud::availableFor(arguments, std::getenv("XCTestConfigurationFilePath") != nullptr);
        const PostgresCloud::AccountSource read = [account, credentials] {
            return CloudAccount::read(account->string(), *credentials);
        };
        return new MacLinkUploader({
            platform::systemScheduler(),
            platform::standardPreferences(),
            credentials,
            std::make_shared<PostgresCloud>(available, read),
            platform::applicationLog("MacLink"),
            std::make_shared<platform::NoNotifications>(),
            account,
            std::make_shared<PostgresPushChannel>(read),
        });
    }();
    return *uploader;
}

std::string MacLinkUploader::statusText() const {
    if (!settings_ || !settings_->linkEnabled()) return link_texts::linkOff;
    switch (account_) {
        case Account::unavailable: return lastError_.value_or(link_texts::iCloudUnavailable);
        case Account::restricted: return link_texts::iCloudRestricted;
        case Account::signedOut: return link_texts::iCloudSignedOut;
        case Account::unknown:
        case Account::available: break;
    }
    if (lastError_) return *lastError_;
    if (!lastUpload_) return link_texts::preparing;
    return link_texts::sending;
}

void MacLinkUploader::configure(AppSettings& settings, SnapshotProvider provider) {
    settings_ = &settings;
    sample_ = std::move(provider);
}

// Nothing to run until the cloud and LAN paths exist.
void MacLinkUploader::start() {}

void MacLinkUploader::record(const MacSnapshot&) {}

void MacLinkUploader::applySettings() {}

}  // namespace kelvora
