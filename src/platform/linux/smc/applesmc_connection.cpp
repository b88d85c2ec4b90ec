/*
 * Answers SMC questions by key name over a driver that knows keys only by index. The constructor
 * asks for the names once and fills two tables, index to name and name to index. Later questions
 * start from these tables, and a listed key's info and data are fetched from the driver each time.
 */
#include "platform/linux/smc/applesmc_connection.h"

#include <algorithm>

#include "platform/four_char_code.h"

namespace kelvora::platform {

namespace {

// "#KEY" is answered from the driver's key count where its index does not list it.
const uint32_t keyCountKey = fourCharCode("#KEY");

// An SMC lists about a thousand keys; a count far beyond that is not one to walk.
constexpr uint32_t mostKeys = 8192;

}  // namespace

// keys must not be null, as count() is called on it at once.
AppleSMCConnection::AppleSMCConnection(std::unique_ptr<AppleSMCKeys> keys)
    : keys_(std::move(keys)), count_(keys_->count()) {
    const uint32_t walked = std::min(count_.value_or(0), mostKeys);
    names_.reserve(walked);
    for (uint32_t i = 0; i < walked; ++i) {
        auto name = keys_->name(i);
        // An index without a name still takes a slot, so that names_[i] stays the name of index i.
        names_.push_back(name ? std::optional(fourCharCode(*name)) : std::nullopt);
        if (name) indices_.emplace(*names_.back(), i);
    }
}

std::optional<uint32_t> AppleSMCConnection::indexOf(uint32_t key) const {
    auto it = indices_.find(key);
    if (it == indices_.end()) return std::nullopt;
    return it->second;
}

std::optional<uint32_t> AppleSMCConnection::keyAt(uint32_t index) {
    if (index >= names_.size()) return std::nullopt;
    return names_[index];
}

std::optional<SMCKeyProtocol::Info> AppleSMCConnection::info(uint32_t key) {
    if (auto index = indexOf(key)) {
        auto found = keys_->info(*index);
        if (!found) return std::nullopt;
        return Info{found->size, fourCharCode(found->type)};
    }
    // Reached only when the walk did not find the key; the size of 4 matches the bytes read()
    // builds.
    if (key == keyCountKey && count_) return Info{4, fourCharCode("ui32")};
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> AppleSMCConnection::read(uint32_t key) {
    if (auto index = indexOf(key)) return keys_->data(*index);
    if (key != keyCountKey || !count_) return std::nullopt;
    const uint32_t n = *count_;
    // Most significant byte first: a count of 1000 (0x3E8) gives 0, 0, 3, 232.
    return std::vector<uint8_t>{static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                                static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
}

}  // namespace kelvora::platform
