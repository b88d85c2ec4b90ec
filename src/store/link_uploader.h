#pragma once

#include <functional>

#include "core/mac_snapshot.h"

namespace kelvora {

class AppSettings;

// What the store needs of the phone-link uploader: it is configured with the
// settings and a sampling function, started once, and handed every snapshot.
class LinkUploader {
public:
    // Produces a fresh snapshot for the link (live: a phone is watching).
    using SnapshotProvider = std::function<void(bool live, std::function<void(MacSnapshot)> done)>;

    virtual ~LinkUploader() = default;
    virtual void configure(AppSettings& settings, SnapshotProvider provider) = 0;
    virtual void start() = 0;
    virtual void record(const MacSnapshot& snapshot) = 0;
};

}  // namespace kelvora
