/*
 * Keeps keys in the order they were added and answers from that list: a code by index, info or
 * value by code. Lookups scan from the front, and a value is made by the key's callback at each
 * read.
 */
#include "platform/linux/smc/smc_key_table.h"

#include <algorithm>

#include "platform/four_char_code.h"

namespace kelvora::platform {

void SMCKeyTable::add(const std::string& name, const std::string& type, uint32_t size, Read read) {
    keys_.push_back({fourCharCode(name), {size, fourCharCode(type)}, std::move(read)});
}

const SMCKeyTable::Key* SMCKeyTable::find(uint32_t code) const {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.code == code; });
    // Points into the vector, which a later add may reallocate, so use it at once.
    return it == keys_.end() ? nullptr : &*it;
}

std::optional<uint32_t> SMCKeyTable::keyAt(uint32_t index) {
    if (index >= keys_.size()) return std::nullopt;
    return keys_[index].code;
}

std::optional<SMCKeyProtocol::Info> SMCKeyTable::info(uint32_t code) {
    const Key* key = find(code);
    if (!key) return std::nullopt;
    return key->info;
}

std::optional<std::vector<uint8_t>> SMCKeyTable::read(uint32_t code) {
    const Key* key = find(code);
    if (!key) return std::nullopt;
    return key->read();
}

}  // namespace kelvora::platform
