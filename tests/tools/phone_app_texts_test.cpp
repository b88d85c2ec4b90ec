// The phone app's plain rules: ages, the path its figures come by, and the
// computer's alerts read from a field anyone holding the account could write.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "tools/kelvora-phone/app/figure_texts.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;

// The cases come in pairs around each change of unit, so a boundary moved by one second fails
// here. What is left over after the largest unit is dropped: 3599 s is 59 minutes and 59 seconds
// and reads as 59 minutes. An age below zero reads like no age at all.
TEST(PhoneAppTexts, AgesInTheLargestWholeUnit) {
    const struct {
        std::chrono::seconds age;
        const char* text;
    } cases[] = {{-30s, "たった今"}, {0s, "たった今"},  {4s, "たった今"},   {5s, "5秒前"},        {59s, "59秒前"},
                 {60s, "1分前"},     {3599s, "59分前"}, {3600s, "1時間前"}, {86399s, "23時間前"}, {86400s, "1日前"}};
    for (const auto& c : cases) EXPECT_EQ(phone_texts::ago(c.age), c.text) << c.age.count();
    const TimePoint now = TimePoint{} + 1798088400s;
    // 180 s is 3 whole minutes. A time that could not be read has a sentence of its own, so it is
    // never passed off as an age.
    EXPECT_EQ(phone_texts::updatedAgo(now - 180s, now), "3分前に更新");
    EXPECT_EQ(phone_texts::updatedAgo(std::nullopt, now), "更新日時が読めません");
}

TEST(PhoneAppTexts, FiguresSayTheirAgeOnlyOnceOlderThanTwoPeriods) {
    const TimePoint now = TimePoint{} + 1798088400s;
    // The limit is twice the period and still counts as fresh: with 2 s, an age of 4 s gives no
    // text and 5 s does; with 10 s, the same holds for 20 s and 21 s.
    EXPECT_EQ(phone_texts::staleFigures(now - 4s, now, 2s), std::nullopt);
    EXPECT_EQ(phone_texts::staleFigures(now - 5s, now, 2s), "（5秒前の値）");
    EXPECT_EQ(phone_texts::staleFigures(now - 20s, now, 10s), std::nullopt);
    EXPECT_EQ(phone_texts::staleFigures(now - 21s, now, 10s), "（21秒前の値）");
    EXPECT_EQ(phone_texts::staleFigures(now + 600s, now, 2s), std::nullopt);  // the computer's clock is ahead
}

TEST(PhoneAppTexts, TheLanFeedsTheScreenUntilItHasBeenSilentForThreePeriods) {
    const auto now = std::chrono::steady_clock::now();
    using Path = FigureSource::Path;
    // Without any LAN time the flag alone decides between the record and nothing. With one, the
    // LAN wins while its silence is shorter than three of its 2 s periods: 5.9 s still counts,
    // exactly 6 s does not, and the flag decides again.
    EXPECT_EQ(FigureSource::at(std::nullopt, false, now), Path::none);
    EXPECT_EQ(FigureSource::at(std::nullopt, true, now), Path::record);
    EXPECT_EQ(FigureSource::at(now - 5900ms, true, now), Path::lan);
    EXPECT_EQ(FigureSource::at(now - 6s, true, now), Path::record);
    EXPECT_EQ(FigureSource::at(now - 6s, false, now), Path::none);
    EXPECT_EQ(FigureSource::period(Path::lan), 2s);
    EXPECT_EQ(FigureSource::period(Path::record), 10s);
    EXPECT_STREQ(FigureSource::text(Path::record), phone_texts::viaRecord);
}

TEST(PhoneAppAlerts, EachKnownRuleGetsItsTextAndEverythingElseIsLeftOut) {
    // A threshold of the wrong type costs only the bracketed part of the text, and a missing
    // "since" costs nothing. A "since" that is no time, a "memoryPressure" of "warning" or a
    // temperature that is no number drops the whole entry.
    const auto alerts = readAlerts(R"([
        {"rule": "cpuTemperature", "value": 95.4, "threshold": 90, "since": "2026-12-24T05:00:00Z"},
        {"rule": "gpuTemperature", "value": 88, "threshold": "high", "since": "2026-12-24T05:00:00Z"},
        {"rule": "memoryPressure", "value": "critical", "threshold": "critical", "since": "2026-12-24T05:00:00Z"},
        {"rule": "diskFree", "value": 8, "threshold": 10, "since": "2026-12-24T05:00:00Z"},
        {"rule": "battery", "value": 9, "threshold": 10},
        {"rule": "fan", "value": 1, "threshold": 2, "since": "2026-12-24T05:00:00Z"},
        {"rule": "memoryPressure", "value": "warning"},
        {"rule": "cpuTemperature", "value": "hot"},
        {"rule": "cpuTemperature", "value": 95, "since": "yesterday"},
        {"rule": 7, "value": 1}, "cpuTemperature", null, [], {}
    ])");
    // Fatal on a mismatch, because the lines below index the list up to 4.
    ASSERT_EQ(alerts.size(), 5u);
    EXPECT_EQ(alerts[0], (ComputerAlert{"cpuTemperature", "CPU温度が高くなっています：95°（しきい値 90°）"}));
    EXPECT_EQ(alerts[1], (ComputerAlert{"gpuTemperature", "GPU温度が高くなっています：88°"}));
    EXPECT_EQ(alerts[2], (ComputerAlert{"memoryPressure", "メモリの負荷が危険な状態です"}));
    EXPECT_EQ(alerts[3], (ComputerAlert{"diskFree", "ディスクの空きが少なくなっています：8%（しきい値 10%）"}));
    EXPECT_EQ(alerts[4], (ComputerAlert{"battery", "バッテリー残量が少なくなっています：9%（しきい値 10%）"}));
}

TEST(PhoneAppAlerts, AFieldThatIsNoArrayOfAlertsGivesNone) {
    // Nesting this deep must be turned down without a call per bracket, which could use up the
    // stack.
    const std::string deep(100000, '[');
    // 1000 entries with a comma after each, then one more and the closing bracket: valid JSON with
    // 1001 alerts.
    const std::string many = [] {
        std::string text = "[";
        for (int i = 0; i < 1000; ++i) text += R"({"rule": "battery", "value": 9},)";
        return text + R"({"rule": "battery", "value": 9}])";
    }();
    // The inputs mix broken text, a number too large for a double, bytes that are not UTF-8, and
    // valid JSON that holds no list or an empty one.
    for (const std::string& text :
         {std::string(), std::string("{}"), std::string("\"alerts\""), std::string("[1e999]"),
          std::string("[{\"rule\""), deep, std::string("\xff\xfe[]"), std::string(70000, ' ') + "[]"}) {
        // Only the first 40 bytes go into a failure message, as some inputs are tens of thousands
        // of bytes long.
        EXPECT_TRUE(readAlerts(text).empty()) << text.substr(0, 40);
    }
    // The list is cut off at 16 of the 1001. Equal entries are not merged, or a single one would
    // be left.
    EXPECT_EQ(readAlerts(many).size(), 16u);
}

}  // namespace
}  // namespace kelvora
