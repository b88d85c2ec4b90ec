/*
 * Turns each request into a job on executor_'s thread and hands the result back through a callback
 * or a future.
 */
#include "core/collector.h"

#include "core/collector_readers.h"

namespace kelvora {

Collector::Collector(platform::Machine machine) {
    // The readers are built on the collector's thread, like every later use of them.
    executor_.post([this, machine = std::move(machine)]() mutable {
        // This job is posted first and jobs run in arrival order, so later ones find readers_ set.
        readers_ = std::make_unique<CollectorReaders>(std::move(machine));
    });
}

// Defined here because unique_ptr needs the complete CollectorReaders to delete it, and the header
// only declares it.
Collector::~Collector() = default;

void Collector::sample(SampleParts parts, std::function<void(MacSnapshot)> done) {
    executor_.post([this, parts, done = std::move(done)] { done(readers_->sample(parts)); });
}

std::future<MacSnapshot> Collector::sample(SampleParts parts) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<MacSnapshot>>();
    auto result = promise->get_future();
    sample(parts, [promise](MacSnapshot s) { promise->set_value(std::move(s)); });
    return result;
}

std::future<Collector::RawSensorValues> Collector::rawSensorValues() {
    auto promise = std::make_shared<std::promise<RawSensorValues>>();
    auto result = promise->get_future();
    executor_.post([this, promise] { promise->set_value(readers_->rawSensorValues()); });
    return result;
}

}  // namespace kelvora
