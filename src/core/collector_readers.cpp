/*
 * Gathers the machine's figures into one snapshot. CPU and temperatures are read for every
 * snapshot, the other figures only when their part is asked for. The CPU and network readers live
 * on between calls, and a sample without the network part drops the network counters. A round of
 * reads begins with machine_.startSample(), except that a sample directly after construction
 * shares the construction's round.
 */
#include "core/collector_readers.h"

#include <utility>

#include "readers/battery_reader.h"
#include "readers/disk_reader.h"
#include "readers/gpu_reader.h"
#include "readers/memory_reader.h"
#include "readers/sensor_summary.h"
#include "readers/sysctl.h"

namespace kelvora {

namespace {

bool hasAnyFigure(const TemperatureSummary& t) { return t.cpuAverage || t.gpu || t.battery || t.ssd || t.other; }

}  // namespace

// machine_ is declared first in the class, so it is in place before the readers built from its
// parts; moving it down would hand them an unset machine. hid_ and smc_ are checked for null
// before each use.
CollectorReaders::CollectorReaders(platform::Machine machine)
    : machine_(std::move(machine)),
      cpu_(*machine_.counters, *machine_.host),
      net_(*machine_.interfaces),
      hid_(HIDThermal::create(*machine_.hid)),
      smc_(SMCReader::create(*machine_.smc)),
      model_(sysctlString(*machine_.counters, "hw.model")),
      chip_(sysctlString(*machine_.counters, "machdep.cpu.brand_string")) {}

MacSnapshot CollectorReaders::sample(SampleParts parts) {
    // The flag holds for one call at most: the first sample() skips startSample(), the second and
    // later ones call it.
    if (!std::exchange(constructionReadsCurrent_, false)) machine_.startSample();
    MacSnapshot s;
    s.date = machine_.now();
    s.model = model_;
    s.chip = chip_;
    const bool full = parts.isFull();

    auto cpu = cpu_.sample();
    // Without per-CPU figures the total is left unset too. A partial sample carries just the
    // total.
    if (cpu.perCPU) {
        s.cpuUsage = cpu.total;
        if (full) {
            s.cpuCores = std::move(cpu.perCPU);
            s.cpuGroups = std::move(cpu.groups);
        }
    }

    s.temperatures = sampleTemperatures(full, parts.contains(SampleParts::gpuTemperature));

    if (parts.contains(SampleParts::gpuUsage)) s.gpuUsage = readGPUUsage(*machine_.registry);

    if (parts.contains(SampleParts::memory)) {
        if (auto memory = readMemory(*machine_.counters, *machine_.host)) {
            s.memoryUsed = memory->used;
            s.memoryTotal = memory->total;
            s.memoryPressure = memory->pressure;
            s.swapUsed = memory->swap;
        }
    }

    if (parts.contains(SampleParts::fans) && smc_) {
        auto fans = smc_->readFans();
        s.fanCount = fans.count;
        s.fans = std::move(fans.fans);
    }

    if (parts.contains(SampleParts::power) && smc_) s.powerWatts = smc_->readPower();

    if (parts.contains(SampleParts::battery)) s.battery = readBattery(*machine_.registry);

    if (parts.contains(SampleParts::network)) {
        if (auto rates = net_.sample(machine_.now())) {
            s.netDownBytesPerSec = rates->down;
            s.netUpBytesPerSec = rates->up;
        }
    } else {
        // Forget the counters so the next network sample gives no stale rate.
        net_.reset();
    }

    if (parts.contains(SampleParts::disk)) {
        if (auto disk = readDisk(*machine_.volumes)) {
            s.diskFree = disk->free;
            s.diskTotal = disk->total;
        }
    }
    return s;
}

std::optional<TemperatureSummary> CollectorReaders::sampleTemperatures(bool full, bool includeGPU) {
    std::vector<SensorReading> readings;
    if (smc_) readings = smc_->readTemperatures(full, includeGPU);
    TemperatureSummary first = summarize(readings);
    // For a partial sample the SMC is enough once it gives a CPU average; a full one goes on to
    // the HID sensors.
    if (!full && first.cpuAverage) return first;

    if (hid_) {
        auto hidReadings = hid_->readTemperatures();
        readings.insert(readings.end(), hidReadings.begin(), hidReadings.end());
    }
    TemperatureSummary second = summarize(readings);
    if (!hasAnyFigure(second)) return std::nullopt;
    return second;
}

std::map<std::string, double> CollectorReaders::rawSensorValues() {
    // Makes a sample() that follows start a round of its own, even if it is the first one.
    constructionReadsCurrent_ = false;
    machine_.startSample();
    std::map<std::string, double> values;
    // The prefixes keep sensors of the same name in the two sources apart; within one source a
    // repeated name keeps the last value.
    if (hid_)
        for (const auto& r : hid_->readTemperatures()) values["HID:" + r.name] = r.value;
    if (smc_)
        for (const auto& r : smc_->readAllTemperatures()) values["SMC:" + r.name] = r.value;
    return values;
}

}  // namespace kelvora
