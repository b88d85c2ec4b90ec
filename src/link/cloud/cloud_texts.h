#pragma once

// The account's state and the cloud's failures as the user reads them.
namespace kelvora::cloud_texts {

inline constexpr const char* iCloudUnavailable = "iCloud を利用できません";
inline constexpr const char* iCloudRestricted = "iCloud の利用が制限されています";
inline constexpr const char* iCloudSignedOut = "iCloud にサインインしていません";

inline constexpr const char* cloudNetwork = "ネットワークにつながっていません。あとでもう一度お試しください";
inline constexpr const char* cloudNotInThisVersion = "この版では iCloud を使えません";
inline constexpr const char* cloudQuotaExceeded = "iCloud の空き容量が足りません";
inline constexpr const char* cloudFailed = "iCloud とのやりとりに失敗しました";

}  // namespace kelvora::cloud_texts
