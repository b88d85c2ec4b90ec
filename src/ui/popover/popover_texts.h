/*
 * Keeps the popover's Japanese wording in one place, as constants and small functions that join
 * text around a value. Nothing here holds state or depends on Qt: the texts are plain character
 * strings, and the widgets convert them where needed. The functions neither round, check nor
 * translate what they are given. Some words appear under several names, such as "CPU" for a gauge,
 * a chart and a list, so each place can be reworded alone.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The wording of the popover: gauges, history, detail sections, the phone line
// and the buttons. Texts around a figure take it already formatted.
namespace kelvora::popover_texts {

// Gauges.
inline constexpr const char* cpuGauge = "CPU";
inline constexpr const char* gpuGauge = "GPU";
inline constexpr const char* memoryGauge = "メモリ";
inline constexpr const char* diskGauge = "ディスク";

// History.
inline constexpr const char* historyTitle = "直近10分";
inline constexpr const char* cpuChart = "CPU";
inline constexpr const char* cpuTemperatureChart = "CPU温度";
// The spans the charts can cover, and the two ends of a longer one's time axis.
inline constexpr const char* tenMinutesSpan = "10分";
inline constexpr const char* hourSpan = "1時間";
inline constexpr const char* daySpan = "24時間";
inline constexpr const char* weekSpan = "7日";
// With tenMinutesSpan this gives "直近10分", the same text as historyTitle, so a change to one
// wording needs the other changed too.
inline std::string historyTitleFor(const std::string& span) { return "直近" + span; }
inline std::string spanAgo(const std::string& span) { return span + "前"; }
inline constexpr const char* spanNow = "今";

// Detail section headers.
inline constexpr const char* temperaturesHeader = "温度";
inline constexpr const char* cpuCoresHeader = "CPUコア";
inline constexpr const char* memoryHeader = "メモリ";
inline constexpr const char* fansHeader = "ファン";
inline constexpr const char* powerHeader = "電力";
inline constexpr const char* batteryHeader = "バッテリー";
inline constexpr const char* networkHeader = "通信";
inline constexpr const char* diskHeader = "ディスク";

// Temperatures.
inline constexpr const char* cpuTemperature = "CPU";
inline constexpr const char* gpuTemperature = "GPU";
inline constexpr const char* batteryTemperature = "バッテリー";
inline constexpr const char* ssdTemperature = "SSD";
// "48°C" and "61°C" become "48°C（最高 61°C）". The full-width brackets bring their own spacing, so no
// space goes before them.
inline std::string averageAndHottest(const std::string& average, const std::string& hottest) {
    return average + "（最高 " + hottest + "）";
}

// CPU cores: the processor's performance levels.
inline constexpr const char* efficiencyCores = "高効率コア";
inline constexpr const char* performanceCores = "高性能コア";
inline constexpr const char* superCores = "スーパーコア";
inline std::string coreGroup(const std::string& title, int64_t count) {
    return title + "（" + std::to_string(count) + "）";
}

// Memory.
inline constexpr const char* memoryUsed = "使用中";
inline constexpr const char* memoryPressure = "負荷";
inline constexpr const char* swapUsed = "スワップ";
inline constexpr const char* pressureNormal = "正常";
inline constexpr const char* pressureWarning = "注意";
inline constexpr const char* pressureCritical = "危険";

// Fans; numbered from 1.
inline constexpr const char* noFans = "ファンはありません";
// The number is printed as given, so a caller counting from 0 adds one first: fan(1) is "ファン1".
inline std::string fan(size_t number) { return "ファン" + std::to_string(number); }

// Power.
inline constexpr const char* systemPower = "システム全体";

// Battery.
inline constexpr const char* charge = "残量";
inline constexpr const char* charging = "（充電中）";
inline constexpr const char* cycleCount = "充放電回数";
inline std::string cycles(int64_t count) { return std::to_string(count) + "回"; }
inline constexpr const char* health = "劣化の状態";
// 4382 and 5103 give "（4382 / 5103 mAh）". Both parameters have the same type, so swapped arguments
// would compile unnoticed. Nothing is divided, so a zero is simply printed.
inline std::string capacityOfDesign(int64_t maxMAh, int64_t designMAh) {
    return "（" + std::to_string(maxMAh) + " / " + std::to_string(designMAh) + " mAh）";
}

// Network.
inline constexpr const char* download = "ダウンロード";
inline constexpr const char* upload = "アップロード";

// Disk.
inline constexpr const char* diskFree = "空き";

// Processes: the five using the most CPU (share of one core) and the most memory.
inline constexpr const char* processesHeader = "プロセス";
inline constexpr const char* processesByCPU = "CPU";
inline constexpr const char* processesByMemory = "メモリ";
// Stands in for the CPU rows while there are none: before the first answer, and after a read whose
// CPU shares were dropped because they cover no watched interval.
inline constexpr const char* processesMeasuring = "計測中…";
inline constexpr const char* endProcess = "終了…";
inline constexpr const char* endProcessConfirm = "終了する";
// Offered beside the force button as well as beside the confirmation; there it gives up waiting,
// but the SIGTERM already sent is not taken back.
inline constexpr const char* endProcessCancel = "やめる";
inline constexpr const char* processEnding = "終了を待っています";
inline constexpr const char* forceEndProcess = "強制終了";
inline constexpr const char* processEnded = "終了しました";
// Covers a signal that was refused and also a process still running after SIGKILL.
inline constexpr const char* processRefused = "終了できません";
// For a process that had already left when the signal was sent, whereas processEnded follows a
// signal that was delivered.
inline constexpr const char* processGone = "すでにありません";

// The phone line.
inline constexpr const char* phoneCannotSend = "iPhone：送信できません";
inline constexpr const char* phoneSignedOut = "iPhone：iCloud にサインインしていません";
inline constexpr const char* phoneNothingSent = "iPhone：まだ送っていません";
inline constexpr const char* phoneSentJustNow = "iPhone：いま送信しました";
// Minutes are never turned into hours: 120 reads "120分前に送信".
inline std::string phoneSentMinutesAgo(long long minutes) {
    return "iPhone：" + std::to_string(minutes) + "分前に送信";
}

// Buttons.
inline constexpr const char* settingsButton = "設定…";
inline constexpr const char* quitButton = "終了";

}  // namespace kelvora::popover_texts
