#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace kelvora {

// How long the kept history holds what: minutes for eight days, then their
// hours' means for 400 days. The roll-up runs once an hour, at the first
// minute written in it.
class HistoryRetention {
public:
    static constexpr std::chrono::hours minutesKept{24 * 8};
    static constexpr std::chrono::hours hoursKept{24 * 400};

    struct Cutoffs {
        int64_t minutesBefore;  // an hour's start
        int64_t hoursBefore;
        bool operator==(const Cutoffs&) const = default;
    };

    // What to roll up once the minute starting at minute (seconds since 1970) is written; none within an hour
    // already rolled up.
    std::optional<Cutoffs> afterMinute(int64_t minute);

private:
    std::optional<int64_t> lastHour_;
};

}  // namespace kelvora
