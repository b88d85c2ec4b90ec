#pragma once

#include <functional>
#include <vector>

#include "model/mac_snapshot.h"
#include "store/alert_monitor.h"

namespace kelvora {

class AppSettings;

// What the store hands the phone link: the settings and a sampling function,
// then one start, then every snapshot it applies. Once started, the link
// follows the link switch and interval of those settings itself, wherever
// they were changed. Main thread only.
class LinkFeed {
public:
    // Produces a fresh snapshot for the link (live: a phone is watching).
    using SnapshotProvider = std::function<void(bool live, std::function<void(MacSnapshot)> done)>;

    virtual void configure(AppSettings& settings, SnapshotProvider provider) = 0;
    virtual void start() = 0;
    virtual void record(const MacSnapshot& snapshot) = 0;
    // The active alerts whenever they change; fired: a new one among them,
    // which the phone should hear of now rather than at the next interval.
    virtual void recordAlerts(const std::vector<Alert>& active, bool fired) = 0;

protected:
    ~LinkFeed() = default;
};

}  // namespace kelvora
