/*
 * Reads the held variant as a requested type and answers absent or null on a mismatch; only the
 * two number kinds convert into each other, so a Boolean does not read as 1 or 0.
 */
#include "platform/registry_value.h"

#include <cmath>

namespace kelvora::platform {

std::optional<bool> RegistryValue::boolValue() const {
    if (auto b = std::get_if<bool>(&value_)) return *b;
    return std::nullopt;
}

std::optional<int64_t> RegistryValue::integerValue() const {
    if (auto i = std::get_if<int64_t>(&value_)) return *i;
    if (auto d = std::get_if<double>(&value_)) {
        // The bounds are 2^63 and -2^63. The upper one is excluded because int64_t ends one below
        // it, and casting NaN or an out-of-range double is undefined.
        if (!std::isfinite(*d) || *d >= 9.2233720368547758e18 || *d < -9.2233720368547758e18) return std::nullopt;
        return static_cast<int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> RegistryValue::doubleValue() const {
    // Integers beyond 2^53 in magnitude may round to a neighbouring double.
    if (auto i = std::get_if<int64_t>(&value_)) return static_cast<double>(*i);
    if (auto d = std::get_if<double>(&value_)) return *d;
    return std::nullopt;
}

const std::string* RegistryValue::stringValue() const { return std::get_if<std::string>(&value_); }

const RegistryDictionary* RegistryValue::dictionaryValue() const {
    // The pointer is borrowed: it stays valid only while some value still shares this dictionary.
    if (auto d = std::get_if<std::shared_ptr<const RegistryDictionary>>(&value_)) return d->get();
    return nullptr;
}

}  // namespace kelvora::platform
