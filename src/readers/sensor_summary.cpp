/*
 * Sorts temperature readings into groups by sensor name and boils each group down to a mean, a
 * maximum or both. summarize drops implausible values first, then walks the groups in their fixed
 * order, calling classify on the remaining readings and choosing which source's readings count. A
 * group left without readings sets neither its figures nor its entry in the summary's sources.
 * Nothing is kept between calls.
 */
#include "readers/sensor_summary.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace kelvora {

namespace {

bool startsWith(const std::string& name, const char* prefix) { return name.rfind(prefix, 0) == 0; }

// Tells keys such as "TC0P", which count as CPU, from ones with a letter in third place, which
// fall through to other. The length check keeps the index in bounds for short names.
bool hasNumericThird(const std::string& name) { return name.size() >= 3 && name[2] >= '0' && name[2] <= '9'; }

SensorGroup classifySMC(const std::string& key) {
    if (startsWith(key, "Tp") || startsWith(key, "Te")) return SensorGroup::cpu;
    if (startsWith(key, "TC") && hasNumericThird(key)) return SensorGroup::cpu;
    if (startsWith(key, "Tg")) return SensorGroup::gpu;
    if (startsWith(key, "TG") && hasNumericThird(key)) return SensorGroup::gpu;
    if (startsWith(key, "TB")) return SensorGroup::battery;
    if (startsWith(key, "TH") || startsWith(key, "TN")) return SensorGroup::ssd;
    return SensorGroup::other;
}

// Looks for the text anywhere in the lower-cased name, unlike the case-sensitive prefixes used for
// SMC keys: "NAND CH0 temp" becomes "nand ch0 temp" and lands in ssd.
SensorGroup classifyHID(const std::string& product) {
    std::string name = product;
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    struct Rule {
        const char* text;
        SensorGroup group;
    };
    // First match wins, so "gpu" before "tdie" and "ssd" before "battery".
    static constexpr Rule rules[] = {
        {"nand", SensorGroup::ssd},          {"ssd", SensorGroup::ssd},  {"battery", SensorGroup::battery},
        {"gas gauge", SensorGroup::battery}, {"gpu", SensorGroup::gpu},  {"tdie", SensorGroup::cpu},
        {"cpu", SensorGroup::cpu},           {"pacc", SensorGroup::cpu}, {"eacc", SensorGroup::cpu},
        {"scc", SensorGroup::cpu},
    };
    for (const Rule& rule : rules)
        if (name.find(rule.text) != std::string::npos) return rule.group;
    return SensorGroup::other;
}

// Zero is rejected along with negatives, NaN and infinities, so a sensor that reports 0 cannot
// drag a group's mean down; exactly 130 still passes.
bool isPlausible(double v) { return std::isfinite(v) && v > 0 && v <= 130; }

TempSource preferredSource(SensorGroup group) {
    return group == SensorGroup::cpu || group == SensorGroup::gpu ? TempSource::smc : TempSource::hid;
}

}  // namespace

SensorGroup classify(const std::string& name, TempSource source) {
    return source == TempSource::smc ? classifySMC(name) : classifyHID(name);
}

TemperatureSummary summarize(const std::vector<SensorReading>& readings) {
    std::vector<SensorReading> kept;
    for (const auto& r : readings)
        if (isPlausible(r.value)) kept.push_back(r);

    TemperatureSummary summary;
    for (SensorGroup group : allSensorGroups) {
        // These pointers refer to elements of kept, which must not grow or be reordered once this
        // loop has begun.
        std::vector<const SensorReading*> members;
        for (const auto& r : kept)
            if (classify(r.name, r.source) == group) members.push_back(&r);

        std::vector<const SensorReading*> chosen;
        for (const auto* r : members)
            if (r->source == preferredSource(group)) chosen.push_back(r);
        // The preference is not a requirement: without a reading from the preferred source the
        // whole group is used. With just two sources, chosen then holds only the other one, so its
        // first element can name the source for all.
        if (chosen.empty()) chosen = members;
        if (chosen.empty()) continue;

        double sum = 0;
        double maximum = chosen.front()->value;
        for (const auto* r : chosen) {
            sum += r->value;
            maximum = std::max(maximum, r->value);
        }
        const double mean = sum / static_cast<double>(chosen.size());
        summary.sources[rawValue(group)] = rawValue(chosen.front()->source);

        // CPU readings of 60, 70 and 80 give an average of 70 and a maximum of 80. GPU and battery
        // keep only the mean, ssd and other only the hottest value.
        switch (group) {
            case SensorGroup::cpu:
                summary.cpuAverage = mean;
                summary.cpuMax = maximum;
                break;
            case SensorGroup::gpu: summary.gpu = mean; break;
            case SensorGroup::battery: summary.battery = mean; break;
            case SensorGroup::ssd: summary.ssd = maximum; break;
            case SensorGroup::other: summary.other = maximum; break;
        }
    }
    return summary;
}

}  // namespace kelvora
