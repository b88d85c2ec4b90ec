/*
 * Lets code written against PreferencesStore run on a map of variants. The typed getters all go
 * through get() and the typed setters through set(), which also does the counting. changeOutside()
 * bypasses both: it edits the map directly, leaves the write counts alone and then notifies. There
 * is no lock, so use it from one thread at a time.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/preferences_store.h"

namespace kelvora::testing {

// Preferences held in memory; counts the writes (removals included) to each key.
class InMemoryPreferences : public platform::PreferencesStore {
public:
    using Value = std::variant<int64_t, bool, std::string, std::vector<std::string>, std::vector<uint8_t>>;

    std::map<std::string, Value> values;
    std::map<std::string, int> writes;

    std::optional<int64_t> integer(const std::string& key) const override { return get<int64_t>(key); }
    std::optional<bool> boolean(const std::string& key) const override { return get<bool>(key); }
    std::optional<std::string> string(const std::string& key) const override { return get<std::string>(key); }
    std::optional<std::vector<std::string>> stringArray(const std::string& key) const override {
        return get<std::vector<std::string>>(key);
    }
    std::optional<std::vector<uint8_t>> bytes(const std::string& key) const override {
        return get<std::vector<uint8_t>>(key);
    }

    void setInteger(const std::string& key, int64_t value) override { set(key, value); }
    void setBoolean(const std::string& key, bool value) override { set(key, value); }
    void setString(const std::string& key, const std::string& value) override { set(key, value); }
    void setStringArray(const std::string& key, const std::vector<std::string>& value) override { set(key, value); }
    void setBytes(const std::string& key, const std::vector<uint8_t>& value) override { set(key, value); }
    void remove(const std::string& key) override {
        // Removing a key that is absent changes nothing and is not counted.
        if (values.erase(key) > 0) ++writes[key];
    }

    // Another program stores these (absent: removes the key); the observers are told.
    void changeOutside(const std::map<std::string, std::optional<Value>>& changes) {
        for (const auto& [key, value] : changes) {
            if (value)
                values[key] = *value;
            else
                values.erase(key);
        }
        // Sent once, after the whole batch, so an observer that reads back finds every change in
        // place.
        notifyOutsideChange();
    }

private:
    template <typename T>
    std::optional<T> get(const std::string& key) const {
        const auto it = values.find(key);
        // The stored type must match exactly: an integer 1 read as a boolean gives nullopt, just
        // like a missing key.
        if (it == values.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
        return std::get<T>(it->second);
    }
    // Storing a value equal to the present one still counts, so a test can notice needless writes.
    void set(const std::string& key, Value value) {
        values[key] = std::move(value);
        ++writes[key];
    }
};

}  // namespace kelvora::testing
