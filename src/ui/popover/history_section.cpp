/*
 * Shows CPU usage and temperature charts for a chosen span, drawn either from the history in
 * memory or from a longer one fetched through a callback. refresh stores the latest history and
 * unit, asks readKept for a new read when one is due, and draws what is at hand through
 * showPoints. showSpan discards the previous span's points before refreshing. Answers come later,
 * so reading_ numbers the requests and lets only the latest one fill keptPoints_ and keptWindow_.
 */
#include "ui/popover/history_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/popover/popover_texts.h"
#include "ui/text_style.h"

namespace kelvora {

using namespace std::chrono;

std::vector<ChartPoint> cpuChartPoints(const std::vector<HistoryPoint>& history) {
    std::vector<ChartPoint> points;
    points.reserve(history.size());
    // Usage is kept as a fraction, so 0.25 becomes 25 on the chart's scale of 0 to 100.
    for (const HistoryPoint& p : history) points.push_back({p.date, p.cpu * 100});
    return points;
}

std::vector<ChartPoint> temperatureChartPoints(const std::vector<HistoryPoint>& history, TempUnit unit) {
    std::vector<ChartPoint> points;
    for (const HistoryPoint& p : history) {
        // An entry without a temperature is left out rather than drawn as zero; a long enough
        // stretch of them breaks the line.
        if (p.temp) points.push_back({p.date, convert(unit, *p.temp)});
    }
    return points;
}

namespace {

struct SpanChoice {
    HistorySection::Span span;
    const char* label;
    seconds length;
    const char* name;  // the button's object name
};

// The constructor makes the buttons in this order, and markChosen pairs button i with entry i. The
// first entry is also the fallback in choiceOf.
constexpr SpanChoice spanChoices[] = {
    {HistorySection::Span::tenMinutes, popover_texts::tenMinutesSpan, minutes(10), "historySpanTenMinutes"},
    {HistorySection::Span::hour, popover_texts::hourSpan, hours(1), "historySpanHour"},
    {HistorySection::Span::day, popover_texts::daySpan, hours(24), "historySpanDay"},
    {HistorySection::Span::week, popover_texts::weekSpan, days(7), "historySpanWeek"},
};

const SpanChoice& choiceOf(HistorySection::Span span) {
    for (const SpanChoice& choice : spanChoices)
        if (choice.span == span) return choice;
    return spanChoices[0];
}

// Room around a span button's text.
constexpr int spanButtonPadding = 10;

// A longer span's rows land once a minute.
constexpr seconds keptRereadAfter(60);

// Returns a layout without a parent; the caller's addLayout takes it over. The two axis labels are
// added to axes so that markChosen can change them later.
QLayout* chartColumn(const QString& label, HistoryChart* chart, const Theme& theme,
                     std::vector<std::pair<QLabel*, QLabel*>>& axes) {
    auto* column = new QVBoxLayout;
    column->setSpacing(HistorySection::labelSpacing);
    column->addWidget(styledLabel(label, TextStyle::caption2, theme.secondary));
    // Opaque, so a new point repaints the chart alone and not the panel behind it.
    chart->setAutoFillBackground(true);
    column->addWidget(chart);
    auto* axis = new QHBoxLayout;
    QLabel* start = styledLabel({}, TextStyle::caption2, theme.secondary);
    QLabel* end = styledLabel(popover_texts::spanNow, TextStyle::caption2, theme.secondary);
    start->hide();
    end->hide();
    axis->addWidget(start);
    axis->addStretch(1);
    axis->addWidget(end);
    column->addLayout(axis);
    axes.emplace_back(start, end);
    return column;
}

}  // namespace

HistorySection::HistorySection(const std::vector<HistoryPoint>& history, TempUnit unit, const Theme& theme,
                               KeptHistory kept, QWidget* parent)
    : QWidget(parent), theme_(theme), kept_(std::move(kept)) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(spacing);
    auto* header = new QHBoxLayout;
    title_ = styledLabel(popover_texts::historyTitle, TextStyle::caption, theme.secondary);
    header->addWidget(title_);
    header->addStretch(1);
    // Without a source for the kept history there is nothing longer to choose, so no buttons are
    // made and spanButtons_ stays empty.
    if (kept_) {
        for (const SpanChoice& choice : spanChoices) {
            auto* button = new QPushButton(QString::fromUtf8(choice.label));
            button->setObjectName(choice.name);
            button->setFlat(true);
            button->setCursor(Qt::PointingHandCursor);
            button->setFont(kelvora::font(TextStyle::caption2, QFont::DemiBold));
            // As wide as its text when chosen, so the row fits beside the title and does not move.
            button->setFixedWidth(button->fontMetrics().horizontalAdvance(button->text()) + spanButtonPadding);
            connect(button, &QPushButton::clicked, this, [this, span = choice.span] { showSpan(span); });
            header->addWidget(button);
            spanButtons_.push_back(button);
        }
    }
    stack->addLayout(header);

    cpu_ = new HistoryChart({}, {0, 100}, theme.green);
    temperature_ = new HistoryChart({}, {}, theme.green);
    auto* charts = new QHBoxLayout;
    charts->setSpacing(chartSpacing);
    charts->addLayout(chartColumn(popover_texts::cpuChart, cpu_, theme, axes_), 1);
    charts->addLayout(chartColumn(popover_texts::cpuTemperatureChart, temperature_, theme, axes_), 1);
    stack->addLayout(charts);
    // Last, because markChosen goes through the title, buttons and axis labels, and refresh needs
    // both charts.
    markChosen();
    refresh(history, unit);
}

void HistorySection::refresh(const std::vector<HistoryPoint>& history, TempUnit unit) {
    // Stored even while a longer span is shown, so that going back to ten minutes can draw at once
    // without a read.
    memory_ = history;
    unit_ = unit;
    if (span_ == Span::tenMinutes) return showPoints(memory_, std::nullopt);
    // The first refresh after a change of span reads at once; after that, one 59 s after the last
    // request redraws the kept points, and one at 60 s asks again.
    if (!lastRead_ || steady_clock::now() - *lastRead_ >= keptRereadAfter) readKept();
    // Drawn on each refresh, read or not, so that a change of unit shows at once. Right after a
    // change of span the points are still empty, and the charts stay blank until the answer comes.
    showPoints(keptPoints_, keptWindow_);
}

void HistorySection::showSpan(Span span) {
    if (span == span_) return;
    span_ = span;
    ++reading_;  // what an earlier span asked for is no longer wanted
    keptPoints_.clear();
    keptWindow_.reset();
    lastRead_.reset();
    markChosen();
    // This assigns memory_ to itself inside refresh, which leaves a vector as it was.
    refresh(memory_, unit_);
}

void HistorySection::readKept() {
    if (!kept_) return;
    // Set when asking, not when answered, so refreshes in between do not ask again. The steady
    // clock keeps the interval right when the system time is changed.
    lastRead_ = steady_clock::now();
    const int reading = ++reading_;
    const seconds length = choiceOf(span_).length;
    const TimePoint end = system_clock::now();
    kept_(end - length,
          [self = QPointer(this), reading, window = ChartWindow{end - length, end}](std::vector<HistoryPoint> points) {
              // The section may be gone by now, or the answer outdated. From 0, choosing the hour
              // raises reading_ to 1 and its read takes 2; choosing the day then makes it 3 and 4,
              // so an answer to 2 is dropped.
              if (!self || self->reading_ != reading) return;
              self->keptPoints_ = std::move(points);
              self->keptWindow_ = window;
              self->showPoints(self->keptPoints_, self->keptWindow_);
          });
}

void HistorySection::showPoints(const std::vector<HistoryPoint>& points, std::optional<ChartWindow> window) {
    std::vector<ChartPoint> temps = temperatureChartPoints(points, unit_);
    // The range is worked out from this separate list, so temps can be moved in the same call
    // whichever argument is evaluated first.
    std::vector<double> values;
    values.reserve(temps.size());
    for (const ChartPoint& p : temps) values.push_back(p.value);
    cpu_->setSeries(cpuChartPoints(points), {0, 100});
    // Both setters only schedule a repaint, so changing series and window together is painted
    // once, with both in place.
    cpu_->setWindow(window);
    temperature_->setSeries(std::move(temps), chartDomain(values));
    temperature_->setWindow(window);
}

void HistorySection::markChosen() {
    const SpanChoice& chosen = choiceOf(span_);
    title_->setText(QString::fromStdString(popover_texts::historyTitleFor(chosen.label)));
    for (size_t i = 0; i < spanButtons_.size(); ++i) {
        // The same index serves the table and the buttons. The weight may change freely, since the
        // constructor fixed each width for the bolder text.
        const bool isChosen = spanChoices[i].span == span_;
        QPalette palette = spanButtons_[i]->palette();
        palette.setColor(QPalette::ButtonText, isChosen ? theme_.primary : theme_.secondary);
        spanButtons_[i]->setPalette(palette);
        spanButtons_[i]->setFont(kelvora::font(TextStyle::caption2, isChosen ? QFont::DemiBold : QFont::Normal));
    }
    // The ten minutes keep their look; a longer span tells its two ends.
    for (auto [start, end] : axes_) {
        start->setText(QString::fromStdString(popover_texts::spanAgo(chosen.label)));
        start->setVisible(span_ != Span::tenMinutes);
        end->setVisible(span_ != Span::tenMinutes);
    }
}

}  // namespace kelvora
