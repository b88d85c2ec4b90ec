/*
 * Each change first saves the variable's present value, then alters the environment, and the
 * destructor puts the saved values back. The environment belongs to the whole process, so other
 * threads see the changes too.
 */
#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kelvora::testing {

// Environment variables set (or unset) for a test and put back as they were.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value) {
        save(name);
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    void unset(const std::string& name) {
        save(name);
        ::unsetenv(name.c_str());
    }

private:
    void save(const std::string& name) {
        // The first value saved wins: a variable at "0", set to "1" and then "2", goes back to
        // "0".
        if (saved_.count(name)) return;
        const char* value = std::getenv(name.c_str());
        // Nullopt marks a variable that was unset, which differs from one that was empty.
        saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }

    std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace kelvora::testing
