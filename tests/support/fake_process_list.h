#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "platform/process_list.h"

namespace kelvora::testing {

// Processes as a test sets them, with handles whose signals come out as told:
// a sent SIGTERM ends the process when exitsOnTerm says so.
class FakeProcessList final : public platform::ProcessList {
public:
    std::vector<platform::ProcessCounters> processes;
    std::set<int32_t> theirs;  // pids of other users' processes; the rest are the user's own
    platform::SignalOutcome outcome = platform::SignalOutcome::sent;
    bool exitsOnTerm = true;
    std::atomic<int> reads = 0;  // read on the section's own thread
    std::vector<int> sent;       // every signal sent, in order

    std::chrono::milliseconds delay{0};  // how long a read takes

    void read(std::vector<platform::ProcessCounters>& into) override {
        std::this_thread::sleep_for(delay);
        ++reads;
        into = processes;
    }
    bool own(int32_t pid) override { return !theirs.contains(pid); }
    uint64_t ticksPerSecond() const override { return 100; }
    std::optional<uint64_t> proportionalBytes(int32_t) override { return std::nullopt; }
    platform::ProcessIdentity identity(int32_t) override { return {}; }
    std::unique_ptr<platform::ProcessHandle> open(int32_t, uint64_t) override {
        return std::make_unique<Handle>(*this);
    }

private:
    struct Handle final : platform::ProcessHandle {
        explicit Handle(FakeProcessList& list) : list(list) {}
        platform::SignalOutcome signal(int number) override {
            list.sent.push_back(number);
            if (list.outcome == platform::SignalOutcome::sent && (number != 15 || list.exitsOnTerm)) exited = true;
            return list.outcome;
        }
        bool running() override { return !exited; }
        FakeProcessList& list;
        bool exited = false;
    };
};

}  // namespace kelvora::testing
