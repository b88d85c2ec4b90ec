#pragma once

#include <functional>

#include "model/mac_snapshot.h"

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

protected:
    ~LinkFeed() = default;
};

}  // namespace kelvora
