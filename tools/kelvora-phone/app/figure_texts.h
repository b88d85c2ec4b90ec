#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/time_point.h"

// The phone app's own wording and the plain rules behind it: how old a
// figure is, which path feeds the screen, and the computer's alerts.
namespace kelvora::phone_texts {

inline constexpr const char* signInTitle = "サインイン";
inline constexpr const char* needsPassword = "パスワードを入力してください";
inline constexpr const char* loading = "読み込み中…";
inline constexpr const char* viaLan = "LAN で受信しています（2秒ごと）";
inline constexpr const char* viaRecord = "LAN につながりません。iCloud の記録を表示しています（10秒ごと）";
inline constexpr const char* unreadableName = "（読めません）";
inline constexpr const char* computerGone = "このコンピュータの記録はもうありません";

// "たった今", "12秒前", "3分前", "2時間前", "5日前"; an age below zero (the
// two clocks differ) counts as now.
std::string ago(std::chrono::seconds age);
// The list's line: "3分前に更新"; "更新日時が読めません" without a date.
std::string updatedAgo(std::optional<TimePoint> updatedAt, TimePoint now);
// "（40秒前の値）" once the figures are older than two of their periods.
std::optional<std::string> staleFigures(TimePoint figuresAt, TimePoint now, std::chrono::seconds period);

}  // namespace kelvora::phone_texts

namespace kelvora {

// Where the figures on the computer's screen come from: the LAN link while its
// payloads keep coming, else the status record's live uploads.
struct FigureSource {
    enum class Path { none, lan, record };

    static constexpr std::chrono::seconds lanPeriod{2};
    static constexpr std::chrono::seconds recordPeriod{10};
    // A LAN link with no payload for three of its periods is taken as gone.
    static constexpr std::chrono::seconds lanSilence{3 * lanPeriod};

    // lanAt: when the last LAN payload came; recordAt: the last record read.
    static Path at(std::optional<std::chrono::steady_clock::time_point> lanAt, bool haveRecord,
                   std::chrono::steady_clock::time_point now);
    static std::chrono::seconds period(Path path) { return path == Path::lan ? lanPeriod : recordPeriod; }
    static const char* text(Path path);
};

// One of the computer's active alerts, as the status record's "alerts" field
// holds them, with its text for the user.
struct ComputerAlert {
    std::string rule;
    std::string text;

    bool operator==(const ComputerAlert&) const = default;
};

// The alerts of the field's text: a JSON array of {"rule", "value",
// "threshold", "since"}. Read tolerantly: an entry of an unknown rule or
// another shape is left out, and a text that is no array gives none.
std::vector<ComputerAlert> readAlerts(std::string_view fieldText);

}  // namespace kelvora
