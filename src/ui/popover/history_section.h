#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QWidget>

#include "model/time_point.h"
#include "store/history_point.h"
#include "store/temp_unit.h"
#include "ui/popover/history_chart.h"
#include "ui/theme.h"

class QLabel;
class QPushButton;

namespace kelvora {

// The CPU chart's points: every entry's usage in percent.
std::vector<ChartPoint> cpuChartPoints(const std::vector<HistoryPoint>& history);
// The temperature chart's points: the entries that have one, in the display unit.
std::vector<ChartPoint> temperatureChartPoints(const std::vector<HistoryPoint>& history, TempUnit unit);

// "直近10分" over two charts side by side: CPU usage on 0..100 and CPU
// temperature on the range chartDomain gives its values. Where a kept history
// is given, a choice of span beside the title: 10分 (the history in memory),
// or 1時間, 24時間 and 7日 read from the kept history, each over its whole
// span with its two ends told under the charts.
class HistorySection : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 8;
    static constexpr int chartSpacing = 10;
    static constexpr int labelSpacing = 2;

    enum class Span { tenMinutes, hour, day, week };
    // Hands the kept history from since on to done, later, on the main thread.
    using KeptHistory = std::function<void(TimePoint since, std::function<void(std::vector<HistoryPoint>)> done)>;

    HistorySection(const std::vector<HistoryPoint>& history, TempUnit unit, const Theme& theme, KeptHistory kept = {},
                   QWidget* parent = nullptr);

    // Shows another history in the same charts; a longer span reads its kept history again once a minute.
    void refresh(const std::vector<HistoryPoint>& history, TempUnit unit);
    // As the span's button does.
    void showSpan(Span span);
    Span span() const { return span_; }

private:
    void readKept();
    void showPoints(const std::vector<HistoryPoint>& points, std::optional<ChartWindow> window);
    void markChosen();

    Theme theme_;
    KeptHistory kept_;
    Span span_ = Span::tenMinutes;
    TempUnit unit_ = TempUnit::celsius;
    std::vector<HistoryPoint> memory_;
    std::vector<HistoryPoint> keptPoints_;
    std::optional<ChartWindow> keptWindow_;
    std::optional<std::chrono::steady_clock::time_point> lastRead_;
    int reading_ = 0;  // the read whose result is still wanted
    QLabel* title_;
    std::vector<QPushButton*> spanButtons_;
    std::vector<std::pair<QLabel*, QLabel*>> axes_;  // each chart's start and end
    HistoryChart* cpu_;
    HistoryChart* temperature_;
};

}  // namespace kelvora
