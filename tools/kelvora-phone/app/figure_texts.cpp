/*
 * Holds the rules that turn ages, data paths and alert records into the app's texts. The age
 * functions share ago for their wording, and FigureSource chooses between LAN and record by how
 * recent the last LAN payload is. readAlerts treats its input as foreign data: it limits the size,
 * parses without exceptions and skips entries that do not fit, while alertText decides which rules
 * have a text.
 */
#include "tools/kelvora-phone/app/figure_texts.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "store/value_format.h"

namespace kelvora {

namespace phone_texts {

// Whole units, rounded down by integer division: 3599 s gives 59 minutes, 3600 s gives 1 hour, and
// 86400 s gives 1 day.
std::string ago(std::chrono::seconds age) {
    const long long s = age.count();
    if (s < 5) return "たった今";
    if (s < 60) return std::to_string(s) + "秒前";
    if (s < 3600) return std::to_string(s / 60) + "分前";
    if (s < 86400) return std::to_string(s / 3600) + "時間前";
    return std::to_string(s / 86400) + "日前";
}

std::string updatedAgo(std::optional<TimePoint> updatedAt, TimePoint now) {
    if (!updatedAt) return "更新日時が読めません";
    // floor rounds down below zero too, so a date half a second ahead gives -1 s, which ago words
    // as now.
    return ago(std::chrono::floor<std::chrono::seconds>(now - *updatedAt)) + "に更新";
}

std::optional<std::string> staleFigures(TimePoint figuresAt, TimePoint now, std::chrono::seconds period) {
    const auto age = std::chrono::floor<std::chrono::seconds>(now - figuresAt);
    // With a period of 10 s, an age of 20.9 s is floored to 20 and still counts as fresh; from 21
    // s the text appears.
    if (age <= 2 * period) return std::nullopt;
    return "（" + ago(age) + "の値）";
}

}  // namespace phone_texts

FigureSource::Path FigureSource::at(std::optional<std::chrono::steady_clock::time_point> lanAt, bool haveRecord,
                                    std::chrono::steady_clock::time_point now) {
    // Exactly 6 s of silence already ends the LAN path. Without a record the path is then none,
    // which reads as loading.
    if (lanAt && now - *lanAt < lanSilence) return Path::lan;
    return haveRecord ? Path::record : Path::none;
}

const char* FigureSource::text(Path path) {
    switch (path) {
        case Path::lan: return phone_texts::viaLan;
        case Path::record: return phone_texts::viaRecord;
        case Path::none: break;
    }
    return phone_texts::loading;
}

namespace {

// More alerts than rules can only be a record someone else wrote.
constexpr size_t mostAlerts = 16;
constexpr size_t mostAlertBytes = size_t{64} * 1024;

std::optional<double> finiteNumber(const nlohmann::json& value) {
    if (!value.is_number()) return std::nullopt;
    const double number = value.get<double>();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

// "95°（しきい値 90°）"; the value alone without a readable threshold.
std::string valueAndThreshold(double value, const std::optional<double>& threshold, const char* unit) {
    std::string text = formatWhole(value) + unit;
    if (threshold) text += "（しきい値 " + formatWhole(*threshold) + unit + "）";
    return text;
}

std::optional<std::string> alertText(const std::string& rule, const nlohmann::json& entry) {
    const auto threshold = entry.contains("threshold") ? finiteNumber(entry["threshold"]) : std::nullopt;
    if (rule == "memoryPressure") {
        // This rule carries a word instead of a number, so it is settled before the numeric check
        // below, which would turn it down. A missing value compares as null and gives no text.
        if (entry.value("value", nlohmann::json()) != "critical") return std::nullopt;
        return std::string("メモリの負荷が危険な状態です");
    }
    const auto value = entry.contains("value") ? finiteNumber(entry["value"]) : std::nullopt;
    if (!value) return std::nullopt;
    if (rule == "cpuTemperature") return "CPU温度が高くなっています：" + valueAndThreshold(*value, threshold, "°");
    if (rule == "gpuTemperature") return "GPU温度が高くなっています：" + valueAndThreshold(*value, threshold, "°");
    if (rule == "diskFree") return "ディスクの空きが少なくなっています：" + valueAndThreshold(*value, threshold, "%");
    if (rule == "battery") return "バッテリー残量が少なくなっています：" + valueAndThreshold(*value, threshold, "%");
    return std::nullopt;
}

}  // namespace

std::vector<ComputerAlert> readAlerts(std::string_view fieldText) {
    std::vector<ComputerAlert> read;
    // Checked before parsing, so an oversized text costs no parse.
    if (fieldText.size() > mostAlertBytes) return read;
    const auto alerts = nlohmann::json::parse(fieldText, nullptr, false);
    if (!alerts.is_array()) return read;
    for (const auto& entry : alerts) {
        // Counts the alerts accepted, not the entries seen: skipped ones do not use up the 16
        // places.
        if (read.size() == mostAlerts) break;
        if (!entry.is_object() || !entry.contains("rule") || !entry["rule"].is_string()) continue;
        // The date may be absent, but one that is present must be a string that parses. The type
        // check comes first because get would throw on another type.
        if (entry.contains("since") && !(entry["since"].is_string() && parseIso8601(entry["since"].get<std::string>())))
            continue;
        const std::string rule = entry["rule"].get<std::string>();
        // An unknown rule or an unusable value gives no text, and the entry is passed over.
        if (auto text = alertText(rule, entry)) read.push_back({rule, std::move(*text)});
    }
    return read;
}

}  // namespace kelvora
