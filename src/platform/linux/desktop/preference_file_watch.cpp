/*
 * Holds the last value read for one key and turns folder changes into calls to its observers. The
 * constructor starts the watch and takes a first reading; later signals go through reread, which
 * compares, stores and only then notifies.
 */
#include "platform/linux/desktop/preference_file_watch.h"

#include <system_error>

#include <QString>

#include "platform/linux/desktop/json_preferences_file.h"

namespace kelvora::platform {

PreferenceFileWatch::PreferenceFileWatch(std::filesystem::path file, std::string key)
    : file_(std::move(file)), key_(std::move(key)), watcher_(std::make_unique<QFileSystemWatcher>()) {
    // A folder that is not there yet cannot be watched: it is made as the
    // preferences themselves would make it.
    std::error_code ignored;
    if (std::filesystem::create_directories(file_.parent_path(), ignored)) {
        std::filesystem::permissions(file_.parent_path(), std::filesystem::perms::owner_all, ignored);
    }
    watcher_->addPath(QString::fromStdString(file_.parent_path().string()));
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(), [this] { reread(); });
    // Read after the watch is set up: a change landing between the two steps is still signalled
    // and read again.
    value_ = JsonPreferencesFile::storedString(file_, key_);
}

void PreferenceFileWatch::observe(std::function<void()> handler) { handlers_.push_back(std::move(handler)); }

void PreferenceFileWatch::reread() {
    auto value = JsonPreferencesFile::storedString(file_, key_);
    if (value == value_) return;
    // Stored before the handlers run, so string() already gives them the new value.
    value_ = std::move(value);
    const auto handlers = handlers_;  // a handler may add another
    for (const auto& handler : handlers) handler();
}

std::shared_ptr<WatchedPreference> watchStandardPreference(const std::string& key) {
    return std::make_shared<PreferenceFileWatch>(JsonPreferencesFile::standardPath(), key);
}

}  // namespace kelvora::platform
