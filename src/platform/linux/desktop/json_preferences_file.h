#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/preferences_store.h"

class QFileSystemWatcher;

namespace kelvora::platform {

// Preferences kept in one JSON object, one member per key, typed so that each
// value reads back as what it was written as (bytes as {"bytes": "<base64>"}).
// Read when made; every assignment, and every removal of a key it holds,
// replaces the file atomically. The temporary files of writes that were killed
// are removed when it is made.
//
// Each write reads the file as it is now and replaces only the keys this store
// was asked to change (and those of earlier writes that failed), under a lock
// on the folder (flock) that this program's processes share, so no other
// writer's key is lost. Once observed, the folder is watched (the file is
// replaced by rename), and values another program wrote are read in and told.
// A file that is read while half written by a program that writes in place is
// left for the next change to complete it.
//
// A file that cannot be read, is not a regular file (a FIFO in its place is
// never waited on), is not a JSON object or nests deeper than any preferences
// would is moved aside to
// "<name>.corrupt-<UTC time>" and the store starts empty. If it cannot be
// moved, it is left as it is and assignments stay in memory: a file the user
// may still want is never overwritten.
class JsonPreferencesFile final : public PreferencesStore {
public:
    explicit JsonPreferencesFile(std::filesystem::path file);
    ~JsonPreferencesFile() override;

    std::optional<int64_t> integer(const std::string& key) const override;
    std::optional<bool> boolean(const std::string& key) const override;
    std::optional<std::string> string(const std::string& key) const override;
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const override;
    std::optional<std::vector<uint8_t>> bytes(const std::string& key) const override;

    void setInteger(const std::string& key, int64_t value) override;
    void setBoolean(const std::string& key, bool value) override;
    void setString(const std::string& key, const std::string& value) override;
    void setStringArray(const std::string& key, const std::vector<std::string>& value) override;
    void setBytes(const std::string& key, const std::vector<uint8_t>& value) override;
    void remove(const std::string& key) override;

    // Where an unreadable file was moved when this store was made.
    const std::optional<std::filesystem::path>& movedAside() const { return movedAside_; }

    // $XDG_CONFIG_HOME/kelvora/preferences.json
    static std::filesystem::path standardPath();

    // The string a file holds under key now, as another process may have
    // written it; the file is only read, whatever it holds.
    static std::optional<std::string> storedString(const std::filesystem::path& file, const std::string& key);

private:
    enum class OnDisk { object, absent, unreadable };

    void load();
    OnDisk readOnDisk(nlohmann::json& values) const;
    void moveAsideUnreadable();
    const nlohmann::json* find(const std::string& key) const;
    // Sets the key, or removes it when value is absent, and writes.
    void change(const std::string& key, std::optional<nlohmann::json> value);
    void applyUnsaved(nlohmann::json& values) const;
    void startWatching() override;
    void readOutsideChange();

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    // Changes not yet in the file (absent: removed); the next write carries them.
    std::map<std::string, std::optional<nlohmann::json>> unsaved_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    std::optional<std::filesystem::path> movedAside_;
    bool mayWrite_ = true;
};

}  // namespace kelvora::platform
