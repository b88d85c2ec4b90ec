/*
 * Composes the texts of the about rows from build constants and a snapshot. Missing data is
 * handled in two ways: an empty version part turns into a question mark, while the snapshot texts
 * are absent when the values they need are.
 */
#include "ui/settings/about_texts.h"

#include <array>
#include <utility>

#include "build_info.h"
#include "readers/sensor_reading.h"
#include "ui/settings/settings_texts.h"

namespace kelvora {

namespace {

std::string orQuestionMark(std::string_view text) { return text.empty() ? "?" : std::string(text); }

}  // namespace

std::string versionText(std::string_view version, std::string_view buildNumber) {
    return settings_texts::versionAndBuild(orQuestionMark(version), orQuestionMark(buildNumber));
}

std::string buildVersionText() { return versionText(build_info::version, build_info::buildNumber); }

std::optional<std::string> temperatureSourcesText(const MacSnapshot& snapshot) {
    if (!snapshot.temperatures) return std::nullopt;
    // The order here is the order in the text, and a group that isn't listed doesn't appear in it.
    static const std::array<std::pair<SensorGroup, const char*>, 4> listed{{
        {SensorGroup::cpu, settings_texts::cpuSource},
        {SensorGroup::gpu, settings_texts::gpuSource},
        {SensorGroup::battery, settings_texts::batterySource},
        {SensorGroup::ssd, settings_texts::ssdSource},
    }};
    const auto& sources = snapshot.temperatures->sources;
    std::string text;
    for (const auto& [group, name] : listed) {
        const auto source = sources.find(rawValue(group));
        if (source == sources.end()) continue;
        // The space goes before an entry and only when one is already there, so skipped groups
        // leave no double or leading spaces.
        if (!text.empty()) text += ' ';
        text += std::string(name) + ":" + source->second;
    }
    // Reached with temperatures present but no source for the four groups, which is told apart
    // from a snapshot without temperatures.
    return text.empty() ? settings_texts::noTemperatureSources : text;
}

std::optional<std::string> thisMacText(const MacSnapshot& snapshot) {
    if (!snapshot.chip || !snapshot.model) return std::nullopt;
    return settings_texts::chipAndModel(*snapshot.chip, *snapshot.model);
}

}  // namespace kelvora
