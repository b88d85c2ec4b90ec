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

}  // namespace kelvora::store_texts
