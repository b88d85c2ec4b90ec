#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QFileSystemWatcher>

#include "platform/watched_preference.h"

namespace kelvora::platform {

// Watches the folder of a preferences file (writes replace the file by a
// rename, so the folder is what changes) and reads the key again whenever
// anything there changes. Made and used on the main thread.
class PreferenceFileWatch final : public WatchedPreference {
public:
    PreferenceFileWatch(std::filesystem::path file, std::string key);

    std::optional<std::string> string() const override { return value_; }
    void observe(std::function<void()> handler) override;

private:
    void reread();

    std::filesystem::path file_;
    std::string key_;
    std::optional<std::string> value_;
    std::vector<std::function<void()>> handlers_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace kelvora::platform
