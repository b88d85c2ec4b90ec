/*
 * Rounds each minute down to its hour and gives cutoffs when that hour differs from the last:
 * minute 7260 belongs to hour 7200, from which both cutoffs count back.
 */
#include "store/history_retention.h"

namespace kelvora {

std::optional<HistoryRetention::Cutoffs> HistoryRetention::afterMinute(int64_t minute) {
    constexpr int64_t hour = 3600;
    const int64_t thisHour = minute - minute % hour;
    if (lastHour_ == thisHour) return std::nullopt;
    lastHour_ = thisHour;
    return Cutoffs{thisHour - std::chrono::seconds(minutesKept).count(),
                   thisHour - std::chrono::seconds(hoursKept).count()};
}

}  // namespace kelvora
