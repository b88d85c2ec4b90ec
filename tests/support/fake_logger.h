#pragma once

#include <string>
#include <vector>

#include "platform/logger.h"

namespace kelvora::testing {

// Keeps every line logged.
struct FakeLogger : platform::Logger {
    std::vector<std::string> lines;

    void error(const std::string& line) override { lines.push_back(line); }
};

}  // namespace kelvora::testing
