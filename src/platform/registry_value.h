#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace kelvora::platform {

class RegistryValue;
using RegistryDictionary = std::map<std::string, RegistryValue>;

// A property value of the registry or of a HID service: a Boolean, a number
// (integer or floating), text, or a dictionary with text keys.
class RegistryValue {
public:
    RegistryValue(bool b) : value_(b) {}
    RegistryValue(int v) : value_(static_cast<int64_t>(v)) {}
    RegistryValue(int64_t v) : value_(v) {}
    RegistryValue(double v) : value_(v) {}
    RegistryValue(const char* s) : value_(std::string(s)) {}
    RegistryValue(std::string s) : value_(std::move(s)) {}
    RegistryValue(RegistryDictionary d) : value_(std::make_shared<const RegistryDictionary>(std::move(d))) {}

    bool isBool() const { return std::holds_alternative<bool>(value_); }
    bool isNumber() const { return std::holds_alternative<int64_t>(value_) || std::holds_alternative<double>(value_); }
    bool isString() const { return std::holds_alternative<std::string>(value_); }
    bool isDictionary() const { return std::holds_alternative<std::shared_ptr<const RegistryDictionary>>(value_); }

    std::optional<bool> boolValue() const;
    // A number's integer value (floating numbers truncate toward zero).
    std::optional<int64_t> integerValue() const;
    std::optional<double> doubleValue() const;
    const std::string* stringValue() const;
    const RegistryDictionary* dictionaryValue() const;

private:
    std::variant<bool, int64_t, double, std::string, std::shared_ptr<const RegistryDictionary>> value_;
};

}  // namespace kelvora::platform
