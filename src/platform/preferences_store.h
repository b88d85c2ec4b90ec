#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

// The user's preferences: typed values under string keys, kept across runs.
// A typed getter answers absent both when the key is missing and when it holds
// a value of another type. Setters replace whatever the key held; remove
// leaves the key missing.
class PreferencesStore {
public:
    virtual ~PreferencesStore() = default;

    virtual std::optional<int64_t> integer(const std::string& key) const = 0;
    virtual std::optional<bool> boolean(const std::string& key) const = 0;
    virtual std::optional<std::string> string(const std::string& key) const = 0;
    virtual std::optional<std::vector<std::string>> stringArray(const std::string& key) const = 0;
    virtual std::optional<std::vector<uint8_t>> bytes(const std::string& key) const = 0;

    virtual void setInteger(const std::string& key, int64_t value) = 0;
    virtual void setBoolean(const std::string& key, bool value) = 0;
    virtual void setString(const std::string& key, const std::string& value) = 0;
    virtual void setStringArray(const std::string& key, const std::vector<std::string>& value) = 0;
    virtual void setBytes(const std::string& key, const std::vector<uint8_t>& value) = 0;
    virtual void remove(const std::string& key) = 0;
};

// The process's one store of the user's preferences; every owner shares it.
std::shared_ptr<PreferencesStore> standardPreferences();

}  // namespace kelvora::platform
