#include "platform/linux/smc/applesmc_connection.h"

#include "platform/four_char_code.h"

namespace kelvora::platform {

namespace {

// "#KEY" is answered from the driver's key count where its index does not list it.
const uint32_t keyCountKey = fourCharCode("#KEY");

}  // namespace

std::optional<uint32_t> AppleSMCConnection::indexOf(uint32_t key) {
    if (!indexed_) {
        indexed_ = true;
        const uint32_t count = keys_->count().value_or(0);
        for (uint32_t i = 0; i < count; ++i)
            if (auto name = keys_->name(i)) indices_.emplace(fourCharCode(*name), i);
    }
    auto it = indices_.find(key);
    if (it == indices_.end()) return std::nullopt;
    return it->second;
}

std::optional<uint32_t> AppleSMCConnection::keyAt(uint32_t index) {
    auto name = keys_->name(index);
    if (!name) return std::nullopt;
    return fourCharCode(*name);
}

std::optional<SMCKeyProtocol::Info> AppleSMCConnection::info(uint32_t key) {
    if (auto index = indexOf(key)) {
        auto found = keys_->info(*index);
        if (!found) return std::nullopt;
        return Info{found->size, fourCharCode(found->type)};
    }
    if (key == keyCountKey && keys_->count()) return Info{4, fourCharCode("ui32")};
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> AppleSMCConnection::read(uint32_t key) {
    if (auto index = indexOf(key)) return keys_->data(*index);
    if (key != keyCountKey) return std::nullopt;
    auto count = keys_->count();
    if (!count) return std::nullopt;
    const uint32_t n = *count;
    return std::vector<uint8_t>{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

}  // namespace kelvora::platform
