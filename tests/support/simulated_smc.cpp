/*
 * Connections made by open() pass each call to answer(), which looks the key up in one shared
 * table and fills the output block. A connection refers to its SimulatedSMC and counts itself
 * there, so the SimulatedSMC must outlive it. Failure has two levels: false when the exchange
 * itself fails, or true with a result byte in the block when the key cannot be served. The
 * functions at the end encode values for the table.
 */
#include "support/simulated_smc.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "platform/four_char_code.h"

namespace kelvora::testing {

using platform::fourCharCode;

namespace {

constexpr uint8_t keyNotFound = 0x84;

class Connection final : public platform::SMCConnection {
public:
    explicit Connection(SimulatedSMC& smc) : smc_(smc) { ++smc_.openConnections; }
    ~Connection() override { --smc_.openConnections; }

    bool callStructMethod(uint32_t selector, const platform::SMCCallBlock& input,
                          platform::SMCCallBlock& output) override {
        return smc_.answer(selector, input, output);
    }

private:
    SimulatedSMC& smc_;
};

}  // namespace

// The reference points into a vector, so the next addKey may leave it dangling; change the key
// before adding another.
SimulatedSMC::Key& SimulatedSMC::addKey(const std::string& name, const std::string& type, std::vector<uint8_t> bytes) {
    const auto size = static_cast<uint32_t>(bytes.size());
    keys_.push_back({name, type, std::move(bytes), size, true});
    return keys_.back();
}

// The 1 counts "#KEY" itself, which is not yet in the table: after three keys the value is 4,
// stored as 00 00 00 04.
void SimulatedSMC::addKeyCount() { addKey("#KEY", "ui32", ui32Bytes(static_cast<uint32_t>(keys_.size() + 1))); }

SimulatedSMC::Key* SimulatedSMC::find(const std::string& name) {
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return k.name == name; });
    return it == keys_.end() ? nullptr : &*it;
}

std::unique_ptr<platform::SMCConnection> SimulatedSMC::open() {
    if (refusesOpen) return nullptr;
    return std::make_unique<Connection>(*this);
}

bool SimulatedSMC::answer(uint32_t selector, const platform::SMCCallBlock& input, platform::SMCCallBlock& output) {
    ++exchanges;
    // Counted before the failure checks, so exchanges that fail show in the counters as well.
    ++commands[input.command()];
    if (exchangeFails || selector != platform::SMCConnection::structMethodSelector) return false;
    // Starts from a blank block, so nothing from an earlier answer remains; a failed exchange
    // returns before this and leaves output untouched.
    output = platform::SMCCallBlock{};
    auto byCode = [&](uint32_t code) -> Key* {
        // Names are compared as four-character codes, the form in which a request carries its key.
        // Of two keys with the same name the first answers.
        auto it = std::find_if(keys_.begin(), keys_.end(), [&](const Key& k) { return fourCharCode(k.name) == code; });
        return it == keys_.end() ? nullptr : &*it;
    };
    switch (input.command()) {
        case platform::SMCCallBlock::keyInfo: {
            Key* key = byCode(input.key());
            if (!key) break;
            ++infoRequests[key->name];
            output.setKey(input.key());
            // The size field, not the length of the bytes, so a test can report a size that
            // disagrees with the value.
            output.setDataSize(key->size);
            output.setDataType(fourCharCode(key->type));
            return true;
        }
        case platform::SMCCallBlock::keyAtIndex:
            if (input.index() >= keys_.size()) break;
            output.setKey(fourCharCode(keys_[input.index()].name));
            return true;
        case platform::SMCCallBlock::readValue: {
            Key* key = byCode(input.key());
            if (!key) break;
            ++valueReads[key->name];
            // An unreadable key still answers key info; only its reads end in the result byte
            // below, after being counted.
            if (!key->readable) break;
            output.setKey(input.key());
            // Bounded by the block's capacity; bytes beyond it are left out, and a shorter value
            // leaves zeros behind it.
            std::copy_n(key->bytes.begin(), std::min(key->bytes.size(), platform::SMCCallBlock::bytesLength),
                        output.bytes());
            return true;
        }
        default: break;
    }
    // Missing keys, an index past the end, unreadable keys and other commands all end here: the
    // exchange succeeds and the result byte tells of the failure.
    output.setResult(keyNotFound);
    return true;
}

std::vector<uint8_t> sp78Bytes(double celsius) {
    // Signed fixed point with 8 fraction bits, high byte first: 45.5 * 256 = 11648 = 0x2D80,
    // giving 2D 80, and -1 gives FF 00. The range is -128 to just under 128.
    const auto raw = static_cast<uint16_t>(static_cast<int16_t>(std::lround(celsius * 256)));
    return {static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw)};
}

std::vector<uint8_t> fltBytes(float value) {
    const auto bits = std::bit_cast<uint32_t>(value);
    // Low byte first, unlike the integer encodings here: 1.0 is 0x3F800000 and becomes 00 00 80
    // 3F.
    return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits >> 16),
            static_cast<uint8_t>(bits >> 24)};
}

std::vector<uint8_t> ui8Bytes(uint8_t value) { return {value}; }

std::vector<uint8_t> ui32Bytes(uint32_t value) {
    return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
            static_cast<uint8_t>(value)};
}

}  // namespace kelvora::testing
