#pragma once

#include <vector>

#include <QObject>

#include "store/app_settings.h"
#include "store/link_feed.h"

namespace kelvora::testing {

// A link that remembers what the store hands it.
class FakeLinkFeed final : public QObject, public LinkFeed {
public:
    std::vector<MacSnapshot> recorded;
    SnapshotProvider provider;
    int starts = 0;
    int settingsApplied = 0;  // link changes of the attached settings
    struct AlertsRecord {
        std::vector<Alert> active;
        bool fired = false;
    };
    std::vector<AlertsRecord> alerts;

    // Like the real one, it follows the attached settings' link switch and interval.
    void configure(AppSettings& settings, SnapshotProvider p) override {
        provider = std::move(p);
        for (auto changed : {&AppSettings::linkEnabledChanged, &AppSettings::linkIntervalMinutesChanged})
            connect(&settings, changed, this, [this] { ++settingsApplied; });
    }
    void start() override { ++starts; }
    void record(const MacSnapshot& s) override { recorded.push_back(s); }
    void recordAlerts(const std::vector<Alert>& active, bool fired) override { alerts.push_back({active, fired}); }
};

}  // namespace kelvora::testing
