#include "link/mac_link_uploader.h"

#include "store/app_settings.h"

namespace kelvora {

MacLinkUploader& MacLinkUploader::shared() {
    static MacLinkUploader* uploader = new MacLinkUploader();  // never destroyed, like the process's link
    return *uploader;
}

std::string MacLinkUploader::statusText() const {
    if (!settings_ || !settings_->linkEnabled()) return "オフ";
    switch (account_) {
        case Account::unavailable: return lastError_.value_or("iCloud を利用できません");
        case Account::restricted: return "iCloud の利用が制限されています";
        case Account::signedOut: return "iCloud にサインインしていません";
        case Account::unknown:
        case Account::available: break;
    }
    if (lastError_) return *lastError_;
    if (!lastUpload_) return "準備中";
    return "送信できています";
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
