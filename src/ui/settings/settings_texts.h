#pragma once

#include <string>

// The wording of the settings window. Texts around a value take it already
// formatted. The names of the menu-bar figures and temperature units, and the
// phone link's state, come from the store and the link (store_texts.h,
// cloud_texts.h, link_texts.h).
namespace kelvora::settings_texts {

inline constexpr const char* windowTitle = "kelvora 設定";

// Sampling interval.
inline constexpr const char* intervalSection = "更新間隔";
inline constexpr const char* interval = "更新間隔";
inline constexpr const char* secondsSuffix = " 秒";

// The phone link.
inline constexpr const char* linkSection = "iPhone で見る";
inline constexpr const char* linkExplanation =
    "値は、あなたの iCloud（このアプリ専用の場所）を通して iPhone に届きます。当社は見られません。"
    "iPhone で Mac の画面を開いている間だけ、10秒ごとに送ります。";
inline constexpr const char* linkEnabled = "iPhone で見られるようにする（iCloud）";
inline constexpr const char* linkInterval = "iPhone に送る間隔";
inline constexpr const char* minutesSuffix = " 分";
inline constexpr const char* linkStatus = "状態";
inline constexpr const char* lastUpload = "最後に送った時刻";
inline constexpr const char* nothingSentYet = "まだありません";
inline constexpr const char* viewer = "iPhone で見ている";
inline constexpr const char* viewerWatching = "見ています";
inline constexpr const char* viewerNotWatching = "見ていません";
// Where a phone on the same network connects, for one that cannot find the Mac by its name.
inline constexpr const char* lanEndpoints = "LAN での接続先";

// Menu bar.
inline constexpr const char* menuBarSection = "メニューバーに表示（3つまで）";

// Alerts. The rules' names come from the store.
inline constexpr const char* alertsSection = "通知";
inline constexpr const char* alertsExplanation =
    "温度が高いとき、メモリやディスク、バッテリーが足りないときに、デスクトップと iPhone に知らせます。"
    "同じ通知は10分に1回までです。";
inline constexpr const char* alertsEnabled = "通知する";
inline constexpr const char* percentSuffix = " %";

// Display.
inline constexpr const char* displaySection = "表示";
inline constexpr const char* temperatureUnit = "温度の単位";
inline constexpr const char* launchAtLogin = "ログイン時に起動";

// About.
inline constexpr const char* aboutSection = "このアプリについて";
inline constexpr const char* version = "バージョン";
inline std::string versionAndBuild(const std::string& version, const std::string& build) {
    return version + "（" + build + "）";
}
inline constexpr const char* dataCollection = "データの収集";
inline constexpr const char* noDataCollected = "なし";
inline constexpr const char* communication = "通信";
inline constexpr const char* noOwnServers = "当社のサーバーとはしません";
inline constexpr const char* temperatureSources = "温度の取得元";
// The sensor groups as the sources row names them: "CPU:SMC 電池:HID".
inline constexpr const char* cpuSource = "CPU";
inline constexpr const char* gpuSource = "GPU";
inline constexpr const char* batterySource = "電池";
inline constexpr const char* ssdSource = "SSD";
inline constexpr const char* noTemperatureSources = "なし";
inline constexpr const char* thisMac = "このMac";
inline std::string chipAndModel(const std::string& chip, const std::string& model) {
    return chip + "（" + model + "）";
}

}  // namespace kelvora::settings_texts
