#pragma once

#include <cstdint>
#include <optional>

#include "model/mac_snapshot.h"
#include "platform/history_database.h"

namespace kelvora {

// The means of one minute's samples, figure by figure: a figure missing from
// some samples is the mean of those that have it, and absent when none has.
class MinuteMeans {
public:
    // The minute a date falls in, as seconds since 1970 at its start.
    static int64_t minuteOf(TimePoint date);

    // Starts a new minute.
    explicit MinuteMeans(int64_t minute) : minute_(minute) {}

    int64_t minute() const { return minute_; }
    void add(const MacSnapshot& sample);
    platform::HistoryRow row() const;

private:
    struct Mean {
        double sum = 0;
        int count = 0;
        void add(std::optional<double> value);
        std::optional<double> value() const;
    };

    int64_t minute_;
    Mean cpu_, memory_, gpu_, cpuTemperature_, gpuTemperature_, power_, networkDown_, networkUp_, diskFree_;
};

}  // namespace kelvora
