#pragma once

#include <string>

// The wording of the texts the store makes: the menu bar's text, the names of
// the menu-bar figures and temperature units, and the settings' own messages.
// Screens above the store take these from here rather than spelling them again.
namespace kelvora::store_texts {

// A figure that is missing or not finite.
inline constexpr const char* missingValue = "—";

// The menu-bar figures as the settings window lists them.
inline constexpr const char* cpuItem = "CPU";
inline constexpr const char* cpuTempItem = "CPU温度";
inline constexpr const char* gpuTempItem = "GPU温度";
inline constexpr const char* memoryItem = "メモリ";
inline constexpr const char* fanItem = "ファン";
inline constexpr const char* powerItem = "電力";
inline constexpr const char* networkItem = "通信速度";

// The temperature units: their names and their symbols.
inline constexpr const char* celsiusName = "摂氏";
inline constexpr const char* fahrenheitName = "華氏";
inline constexpr const char* celsiusSymbol = "°C";
inline constexpr const char* fahrenheitSymbol = "°F";

inline constexpr const char* launchAtLoginUnchanged = "ログイン時の起動を変更できませんでした";

// The menu bar's text before the first sample, and when no chosen figure is present.
inline constexpr const char* menuBarBeforeFirstSample = "CPU —";
inline constexpr const char* menuBarWithoutFigures = "kelvora";

// The menu bar's pieces, around figures already formatted.
inline std::string menuBarCPU(const std::string& percent) { return "CPU " + percent + "%"; }
inline std::string menuBarCPUTemperature(const std::string& degrees) { return degrees + "°"; }
inline std::string menuBarGPUTemperature(const std::string& degrees) { return "GPU " + degrees + "°"; }
inline std::string menuBarMemory(const std::string& percent) { return "メモリ " + percent + "%"; }
inline std::string menuBarFan(const std::string& rpm) { return rpm + "rpm"; }
inline std::string menuBarPower(const std::string& watts) { return watts + "W"; }
inline std::string menuBarNetwork(const std::string& down, const std::string& up) { return "↓" + down + " ↑" + up; }

// The alerts: each rule's name in the settings window, and the notification's
// summary and body around figures already formatted ("97°C ≥ 90°C").
inline constexpr const char* cpuTemperatureRule = "CPU温度";
inline constexpr const char* gpuTemperatureRule = "GPU温度";
inline constexpr const char* memoryPressureRule = "メモリの負荷が危険";
inline constexpr const char* diskFreeRule = "起動ディスクの空き";
inline constexpr const char* batteryRule = "バッテリー残量（電池で動作中）";
inline constexpr const char* cpuTemperatureAlert = "CPU温度が高くなっています";
inline constexpr const char* gpuTemperatureAlert = "GPU温度が高くなっています";
inline constexpr const char* memoryPressureAlert = "メモリの負荷が危険です";
inline constexpr const char* diskFreeAlert = "起動ディスクの空きが少なくなっています";
inline constexpr const char* batteryAlert = "バッテリー残量が少なくなっています";
inline constexpr const char* memoryPressureAlertBody = "負荷：危険";
inline std::string atOrAbove(const std::string& value, const std::string& threshold) {
    return value + " ≥ " + threshold;
}
inline std::string below(const std::string& value, const std::string& threshold) { return value + " < " + threshold; }
inline std::string atOrBelow(const std::string& value, const std::string& threshold) {
    return value + " ≤ " + threshold;
}
inline std::string diskFreeAlertBody(const std::string& comparison) { return "空き " + comparison; }
inline std::string batteryAlertBody(const std::string& comparison) { return "残量 " + comparison; }

}  // namespace kelvora::store_texts
