/*
 * Answers SMC struct calls from a list of keys instead of hardware. Each call starts from a fresh
 * output block, picks the answer by command and reports success or failure in the block's result
 * byte.
 */
#include "platform/linux/smc_key_table.h"

#include <algorithm>

#include "platform/four_char_code.h"

namespace kelvora::platform {

namespace {

// Result codes for a key or index that is not in the list, and for a key whose callback gave no
// value.
constexpr uint8_t keyNotFound = 0x84;
constexpr uint8_t readFailed = 0x85;

}  // namespace

void SMCKeyTable::add(const std::string& name, const std::string& type, uint32_t size, Read read) {
    keys_.push_back({fourCharCode(name), fourCharCode(type), size, std::move(read)});
}

const SMCKeyTable::Key* SMCKeyTable::find(uint32_t code) const {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.code == code; });
    return it == keys_.end() ? nullptr : &*it;
}

// False means the selector is not the struct method, and the output is then untouched. True means
// only that the call was answered.
bool SMCKeyTable::callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) {
    if (selector != structMethodSelector) return false;
    output = SMCCallBlock{};
    // Set before the switch, so an unknown key, an index past the end and an unknown command share
    // this result.
    output.setResult(keyNotFound);
    switch (input.command()) {
        case SMCCallBlock::keyInfo:
            if (const Key* key = find(input.key())) {
                output.setKey(key->code);
                output.setDataSize(key->size);
                output.setDataType(key->type);
                output.setResult(0);
            }
            break;
        case SMCCallBlock::keyAtIndex:
            if (input.index() < keys_.size()) {
                output.setKey(keys_[input.index()].code);
                output.setResult(0);
            }
            break;
        case SMCCallBlock::readValue:
            if (const Key* key = find(input.key())) {
                auto bytes = key->read();
                if (!bytes) {
                    output.setResult(readFailed);
                    break;
                }
                output.setKey(key->code);
                output.setDataSize(key->size);
                // Bounded by both the value and the block; the size reported is the declared one,
                // not the number of bytes copied.
                std::copy_n(bytes->begin(), std::min(bytes->size(), SMCCallBlock::bytesLength), output.bytes());
                output.setResult(0);
            }
            break;
        default: break;
    }
    return true;
}

}  // namespace kelvora::platform
