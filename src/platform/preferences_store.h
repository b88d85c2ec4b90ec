#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvora::platform {

// The user's preferences: typed values under string keys, kept across runs.
// A typed getter answers absent both when the key is missing and when it holds
// a value of another type. Setters replace whatever the key held; remove
// leaves the key missing.
//
// Another program may change the stored values while this one runs (the user
// editing the file, a second process of this application): the store reads
// such changes in and tells its observers, and an assignment replaces only
// its own key, so a change to another key is never lost.
class PreferencesStore {
public:
    // Held by whoever observes; dropping it ends the calls.
    using Observation = std::shared_ptr<const std::function<void()>>;

    virtual ~PreferencesStore() = default;

    // changed runs on the main thread each time values stored by another
    // program have been read in, for as long as the handle is held.
    [[nodiscard]] Observation observeOutsideChanges(std::function<void()> changed);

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

protected:
    // Tells every observer whose handle is still held.
    void notifyOutsideChange() const;
    // Called when the first observer comes; a store that can watch for
    // changes starts watching here.
    virtual void startWatching() {}

private:
    std::vector<std::weak_ptr<const std::function<void()>>> observers_;
};

// The process's one store of the user's preferences; every owner shares it.
std::shared_ptr<PreferencesStore> standardPreferences();

}  // namespace kelvora::platform
