/*
 * Turns one SMC call block into one question to the derived class and packs the answer into the
 * output block.
 */
#include "platform/linux/smc/smc_key_protocol.h"

#include <algorithm>

namespace kelvora::platform {

namespace {

constexpr uint8_t keyNotFound = 0x84;

}  // namespace

// False means only a wrong selector: an unknown key or command returns true, with the failure in
// output's result. input and output must be separate blocks, as output is cleared before input is
// read.
bool SMCKeyProtocol::callStructMethod(uint32_t selector, const SMCCallBlock& input, SMCCallBlock& output) {
    if (selector != structMethodSelector) return false;
    output = SMCCallBlock{};
    output.setResult(keyNotFound);
    switch (input.command()) {
        case SMCCallBlock::keyAtIndex:
            if (auto key = keyAt(input.index())) {
                output.setKey(*key);
                output.setResult(0);
            }
            break;
        case SMCCallBlock::keyInfo:
            if (auto found = info(input.key())) {
                output.setKey(input.key());
                output.setDataSize(found->size);
                output.setDataType(found->type);
                output.setResult(0);
            }
            break;
        case SMCCallBlock::readValue:
            if (auto bytes = read(input.key())) {
                output.setKey(input.key());
                // A value longer than bytesLength is cut to fit, and the call still succeeds.
                std::copy_n(bytes->begin(), std::min(bytes->size(), SMCCallBlock::bytesLength), output.bytes());
                output.setResult(0);
            }
            break;
        default: break;
    }
    return true;
}

}  // namespace kelvora::platform
