/*
 * Turns cumulative tick counters into busy fractions by comparing each reading with the one
 * before. The constructor fetches the performance levels once; sample() reads the counters, works
 * out fractions against previous_, then stores the new reading there, so the first call only
 * primes it. Groups are added only when the levels account for exactly the CPUs measured.
 */
#include "readers/cpu_reader.h"

#include "readers/sysctl.h"

namespace kelvora {

CPUReader::CPUReader(platform::SystemCounters& counters, platform::MachHost& host) : host_(host) {
    const int64_t n = sysctlInt(counters, "hw.nperflevels").value_or(0);
    for (int64_t i = 0; i < n; ++i) {
        const std::string prefix = "hw.perflevel" + std::to_string(i);
        auto name = sysctlString(counters, prefix + ".name");
        auto count = sysctlInt(counters, prefix + ".logicalcpu");
        // A level without a name or a count is left out; the counts then normally fall short of
        // the CPU total and sample() gives no groups.
        if (name && count) levels_.push_back({*name, *count});
    }
}

CPUReader::Sample CPUReader::sample() {
    auto current = host_.processorLoadInfo();
    // previous_ stays as it was, so the next good reading covers the longer span.
    if (!current || current->empty()) return {};

    Sample result;
    // With a different number of CPUs the entries cannot be paired, so this call only primes the
    // next.
    if (previous_ && previous_->size() == current->size()) {
        std::vector<double> perCPU;
        perCPU.reserve(current->size());
        uint64_t busySum = 0, totalSum = 0;
        for (size_t c = 0; c < current->size(); ++c) {
            uint64_t total = 0;
            uint64_t deltas[4];
            for (size_t k = 0; k < 4; ++k) {
                // Unsigned 32-bit subtraction is modulo 2^32, so a wrapped counter still gives its growth.
                deltas[k] = static_cast<uint32_t>((*current)[c].ticks[k] - (*previous_)[c].ticks[k]);
                total += deltas[k];
            }
            // 100 ticks with 60 of them idle leave 40 busy, a fraction of 0.4.
            const uint64_t busy = total - deltas[platform::CPUTicks::idle];
            perCPU.push_back(total == 0 ? 0.0 : static_cast<double>(busy) / static_cast<double>(total));
            busySum += busy;
            totalSum += total;
        }
        result.total = totalSum == 0 ? 0.0 : static_cast<double>(busySum) / static_cast<double>(totalSum);

        // A negative or oversized count cannot be walked (and could overflow the sum).
        const auto cpuCount = static_cast<int64_t>(perCPU.size());
        int64_t levelSum = 0;
        bool walkable = levels_.size() >= 2;
        for (const auto& level : levels_) {
            walkable = walkable && level.count >= 0 && level.count <= cpuCount;
            if (walkable) levelSum += level.count;
        }
        // The exact match also keeps next within perCPU in the loop below.
        if (walkable && levelSum == cpuCount) {
            std::vector<CPUCoreGroup> groups;
            size_t next = 0;
            // The last level takes the lowest CPU numbers: with counts of 8 and 4, CPUs 0 to 3 go
            // to the second level and 4 to 11 to the first.
            for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
                double sum = 0;
                for (int64_t k = 0; k < level->count; ++k) sum += perCPU[next++];
                const double divisor = level->count > 1 ? static_cast<double>(level->count) : 1.0;
                groups.push_back({level->name, level->count, sum / divisor});
            }
            result.groups = std::move(groups);
        }
        result.perCPU = std::move(perCPU);
    }
    previous_ = std::move(current);
    return result;
}

}  // namespace kelvora
