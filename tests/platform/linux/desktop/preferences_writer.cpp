// The child of the preferences crash test: writes preferences over and over
// until it is killed. Prints "ready" once the first write is done; gives up by
// itself after a while so that a lost child cannot linger.
// With a prefix and a count, the child of the concurrent writers test: sets
// the keys <prefix>0 ... <prefix><count - 1>, one write each, then exits.
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/linux/desktop/json_preferences_file.h"

int main(int argc, char** argv) {
    if (argc == 4) {
        kelvora::platform::JsonPreferencesFile preferences(argv[1]);
        for (int i = 0; i < std::stoi(argv[3]); ++i) preferences.setInteger(argv[2] + std::to_string(i), i);
        return 0;
    }
    if (argc != 2) return 2;
    kelvora::platform::JsonPreferencesFile preferences(argv[1]);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int64_t round = 0; std::chrono::steady_clock::now() < deadline; ++round) {
        // Large enough that a write takes a while, so kills land inside them.
        preferences.setString("padding", std::string(size_t{256} * 1024, static_cast<char>('a' + round % 26)));
        preferences.setBytes("blob", std::vector<uint8_t>(1024, static_cast<uint8_t>(round)));
        preferences.setInteger("round", round);
        if (round == 0) {
            std::puts("ready");
            std::fflush(stdout);
        }
    }
    return 0;
}
