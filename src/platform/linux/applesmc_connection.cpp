/*
 * Answers SMC struct calls from a key interface that reaches keys by index, although callers ask
 * by four-character code. Requests for a key's info or value pass through indexOf, and the index
 * found there leads to the driver's data. A lookup's outcome travels in the output block's result
 * byte, so a call that found no key still returns true; false means a selector other than
 * structMethodSelector.
 */
#include "platform/linux/applesmc_connection.h"

#include <algorithm>

#include "platform/four_char_code.h"

namespace kelvora::platform {

namespace {

constexpr uint8_t keyNotFound = 0x84;
constexpr uint8_t readFailed = 0x85;

}  // namespace

std::optional<uint32_t> AppleSMCConnection::indexOf(uint32_t code) {
    if (!indexed_) {
        indexed_ = true;
        // A count that cannot be read is taken as 0, and an index without a readable name is
        // skipped. If two indices carry one name, emplace keeps the lower.
        const uint32_t count = keys_->count().value_or(0);
        for (uint32_t i = 0; i < count; ++i)
            if (auto name = keys_->name(i)) indices_.emplace(fourCharCode(*name), i);
    }
    auto it = indices_.find(code);
    if (it == indices_.end()) return std::nullopt;
    return it->second;
}

// "#KEY" is the driver's key_count when the index does not list it.
bool AppleSMCConnection::answerKeyCount(const SMCCallBlock& input, SMCCallBlock& output) {
    if (input.key() != fourCharCode("#KEY")) return false;
    auto count = keys_->count();
    if (!count) return false;
    output.setKey(input.key());
    output.setDataSize(4);
    output.setDataType(fourCharCode("ui32"));
    const uint32_t n = *count;
    // Most significant byte first, whatever the host's byte order: 300 keys (0x12C) become 00 00
    // 01 2C.
    const uint8_t bytes[] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
    std::copy(std::begin(bytes), std::end(bytes), output.bytes());
    output.setResult(0);
    return true;
}

bool AppleSMCConnection::callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) {
    if (selector != structMethodSelector) return false;
    output = SMCCallBlock{};
    // Set up front, so a branch that breaks off without an answer, or an unknown command, reports
    // the key as not found.
    output.setResult(keyNotFound);
    switch (input.command()) {
        case SMCCallBlock::keyAtIndex:
            if (auto name = keys_->name(input.index())) {
                output.setKey(fourCharCode(*name));
                output.setResult(0);
            }
            break;
        case SMCCallBlock::keyInfo: {
            auto index = indexOf(input.key());
            if (!index) {
                answerKeyCount(input, output);
                break;
            }
            if (auto info = keys_->info(*index)) {
                output.setKey(input.key());
                output.setDataSize(info->size);
                output.setDataType(fourCharCode(info->type));
                output.setResult(0);
            }
            break;
        }
        case SMCCallBlock::readValue: {
            auto index = indexOf(input.key());
            if (!index) {
                answerKeyCount(input, output);
                break;
            }
            auto bytes = keys_->data(*index);
            if (!bytes) {
                output.setResult(readFailed);
                break;
            }
            output.setKey(input.key());
            // A value longer than the block's byte area is cut to bytesLength, so the copy cannot
            // run past it.
            std::copy_n(bytes->begin(), std::min(bytes->size(), SMCCallBlock::bytesLength), output.bytes());
            output.setResult(0);
            break;
        }
        default: break;
    }
    return true;
}

}  // namespace kelvora::platform
