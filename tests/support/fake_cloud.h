#pragma once

#include <exception>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/cloud/mac_link_cloud.h"
#include "platform/scheduler.h"

namespace kelvora::testing {

// The cloud in virtual time: counts every operation by name and completes it
// on the scheduler after latency, with the failure set for that operation at
// the time of the call (none by default) and, for the viewer, viewerUntil at
// the time of the answer. Both may be changed between calls.
class FakeCloud final : public MacLinkCloud {
public:
    explicit FakeCloud(platform::Scheduler& scheduler) : scheduler_(scheduler) {}

    bool available = true;
    std::optional<TimePoint> viewerUntil;
    std::map<std::string, std::exception_ptr> failures;
    platform::Scheduler::Duration latency{0};

    std::map<std::string, int> calls;
    std::vector<std::string> order;  // every call's operation, as made
    std::vector<Status> saved;
    std::vector<std::string> deleted;

    bool isAvailable() const override { return available; }
    void checkAccount(Done done) override { complete("checkAccount", std::move(done)); }
    void createZone(Done done) override { complete("createZone", std::move(done)); }
    void saveSubscription(Done done) override { complete("saveSubscription", std::move(done)); }
    void fetchViewerUntil(const std::string&, ViewerDone done) override {
        complete("fetchViewerUntil", [this, done = std::move(done)](const std::exception_ptr& failure) {
            done(failure ? std::nullopt : viewerUntil, failure);
        });
    }
    void saveStatus(const Status& status, Done done) override {
        saved.push_back(status);
        complete("saveStatus", std::move(done));
    }
    void deleteRecord(const std::string& recordName, Done done) override {
        deleted.push_back(recordName);
        complete("deleteRecord", std::move(done));
    }
    void closeConnections(Done done) override { complete("closeConnections", std::move(done)); }

    // Every operation counted, of whatever name.
    int totalCalls() const {
        int total = 0;
        for (const auto& [name, count] : calls) total += count;
        return total;
    }

private:
    void complete(const std::string& operation, Done done) {
        ++calls[operation];
        order.push_back(operation);
        const auto set = failures.find(operation);
        const std::exception_ptr failure = set == failures.end() ? nullptr : set->second;
        scheduler_.schedule(latency, {}, [done = std::move(done), failure] { done(failure); });
    }

    platform::Scheduler& scheduler_;
};

}  // namespace kelvora::testing
