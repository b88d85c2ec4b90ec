#pragma once

// Stand-ins for names that the store and link libraries are about to provide;
// this file goes once they are on main.

#include <cstdint>
#include <optional>
#include <string>

#include "core/time_point.h"

namespace kelvora {

enum class TempUnit { celsius, fahrenheit };

std::string symbol(TempUnit unit);
double convert(TempUnit unit, double celsius);

double roundHalfAwayFromZero(double value);
std::string formatPercent(double fraction);
std::string formatMemory(uint64_t bytes);
std::string formatDisk(uint64_t bytes);
std::string formatRate(double bytesPerSecond);

struct HistoryPoint {
    TimePoint date;
    double cpu = 0;
    std::optional<double> temp;
};

class MacLinkUploader {
public:
    enum class Account { unknown, available, signedOut, restricted, unavailable };
};

}  // namespace kelvora
