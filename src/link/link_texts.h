#pragma once

// The wording of the phone link's state as the settings window shows it; the
// account's states and the cloud's failures are the cloud's own (cloud_texts.h).
namespace kelvora::link_texts {

inline constexpr const char* linkOff = "オフ";
inline constexpr const char* preparing = "準備中";
inline constexpr const char* sending = "送信できています";

}  // namespace kelvora::link_texts
