#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/smc_connection.h"

// A simulated SMC: a table of keys answering commands 5 (read), 8 (key at
// index) and 9 (key info), with counters for what was asked.
namespace kelvora::testing {

class SimulatedSMC : public platform::SMCService {
public:
    struct Key {
        std::string name;
        std::string type;
        std::vector<uint8_t> bytes;
        uint32_t size = 0;     // reported by command 9; the bytes' length unless set
        bool readable = true;  // command 5 fails when false
    };

    // Keys answer command 8 in the order they were added.
    Key& addKey(const std::string& name, const std::string& type, std::vector<uint8_t> bytes);
    // "#KEY" (ui32) holding the number of keys, itself included; added last.
    void addKeyCount();
    Key* find(const std::string& name);

    std::unique_ptr<platform::SMCConnection> open() override;

    bool refusesOpen = false;
    bool exchangeFails = false;  // the call itself fails
    int exchanges = 0;
    std::map<uint8_t, int> commands;          // command byte -> exchanges
    std::map<std::string, int> valueReads;    // key -> command-5 exchanges
    std::map<std::string, int> infoRequests;  // key -> command-9 exchanges
    int openConnections = 0;

    bool answer(uint32_t selector, const platform::SMCCallBlock& input, platform::SMCCallBlock& output);

private:
    std::vector<Key> keys_;
};

// Value bytes in the SMC's encodings.
std::vector<uint8_t> sp78Bytes(double celsius);
std::vector<uint8_t> fltBytes(float value);
std::vector<uint8_t> ui8Bytes(uint8_t value);
std::vector<uint8_t> ui32Bytes(uint32_t value);

}  // namespace kelvora::testing
