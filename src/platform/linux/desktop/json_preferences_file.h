#pragma once

#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/preferences_store.h"

namespace kelvora::platform {

// Preferences kept in one JSON object, one member per key, typed so that each
// value reads back as what it was written as (bytes as {"bytes": "<base64>"}).
// Read once when made; every assignment, and every removal of a key it holds,
// replaces the file atomically. The temporary files of writes that were killed
// are removed when it is made.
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
    void load();
    const nlohmann::json* find(const std::string& key) const;
    void assign(const std::string& key, nlohmann::json value);
    void save() const;

    std::filesystem::path file_;
    nlohmann::json values_ = nlohmann::json::object();
    std::optional<std::filesystem::path> movedAside_;
    bool mayWrite_ = true;
};

}  // namespace kelvora::platform
