#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "ui/popover/history_chart.h"
#include "ui/render_probe.h"

namespace kelvora {
namespace {

using testing::near;

TEST(ChartDomain, SpansAtLeastEightWithTwoOfMargin) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        std::vector<double> values;
        ChartDomain domain;
    } cases[] = {
        {{}, {0, 1}},
        {{50, 50, 50}, {48, 56}},
        {{40, 70, 55}, {38, 72}},
        {{122, 126}, {120, 128}},  // hi exactly lo + 4
        {{10, 14.5}, {8, 16.5}},   // hi just above lo + 4
        {{nan}, {0, 1}},
        {{nan, 50}, {48, 56}},
    };
    for (const auto& c : cases) {
        const ChartDomain d = chartDomain(c.values);
        EXPECT_EQ(d.lower, c.domain.lower);
        EXPECT_EQ(d.upper, c.domain.upper);
    }
}

class ChartDrawing : public ::testing::Test {
protected:
    const QColor green{0, 200, 0};
    const TimePoint t0 = fromSecondsSince1970(1'750'000'000);

    QImage draw(std::vector<double> values, ChartDomain domain) {
        std::vector<ChartPoint> points;
        for (size_t i = 0; i < values.size(); ++i) {
            points.push_back({t0 + std::chrono::seconds(60 * i), values[i]});
        }
        chart_ = std::make_unique<HistoryChart>(points, domain, green);
        return testing::renderAt(*chart_, {100, HistoryChart::height});
    }

    std::unique_ptr<HistoryChart> chart_;
};

TEST_F(ChartDrawing, FillsBelowTheLineFaintlyAndNothingAbove) {
    const QImage image = draw({50, 50}, {0, 100});
    EXPECT_EQ(image.height(), 38);
    EXPECT_TRUE(near(image.pixelColor(50, 19), green, 60));  // the line at mid-height
    const QColor area = image.pixelColor(50, 30);
    EXPECT_NEAR(area.alphaF(), 0.18, 0.03);
    EXPECT_EQ(image.pixelColor(50, 8).alpha(), 0);             // above the line: nothing
    EXPECT_EQ(image.pixelColor(1, 37).green(), area.green());  // no axis line at the corner
}

TEST_F(ChartDrawing, RunsTimeAcrossTheWidthAndClipsAboveTheRange) {
    const QImage image = draw({0, 150, 0}, {0, 100});
    // The middle date sits in the middle; its value above the range is cut
    // at the top edge, so the filled area reaches the first row there.
    EXPECT_GT(image.pixelColor(50, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(95, 5).alpha(), 0);
}

TEST_F(ChartDrawing, DropsValuesThatAreNotNumbers) {
    draw({50, std::numeric_limits<double>::quiet_NaN(), 60}, {0, 100});
    EXPECT_EQ(chart_->points().size(), 2u);
}

// A paint that finds the chart's points and size as they were blits the chart
// drawn before; new points, or a new size, draw it again, once.
// A night with the machine off is no straight line from evening to morning.
TEST_F(ChartDrawing, StopsWhereTheFiguresStopAndGoesOnWhereTheyComeBack) {
    std::vector<ChartPoint> points;
    for (int minute = 0; minute < 10; ++minute) points.push_back({t0 + std::chrono::minutes(minute), 50});
    for (int minute = 0; minute < 10; ++minute) points.push_back({t0 + std::chrono::minutes(170 + minute), 50});
    HistoryChart chart(points, {0, 100}, green);
    const QImage image = testing::renderAt(chart, {180, HistoryChart::height});
    for (const int x : {2, 177}) EXPECT_GT(image.pixelColor(x, 30).alpha(), 0) << "drawn at " << x;
    for (const int x : {20, 90, 160}) EXPECT_EQ(image.pixelColor(x, 30).alpha(), 0) << "nothing at " << x;
    EXPECT_EQ(image.pixelColor(90, 19).alpha(), 0) << "no line across the gap";
}

TEST_F(ChartDrawing, DrawsAgainOnlyForNewPointsOrANewSize) {
    const QImage first = draw({40, 60, 50}, {0, 100});
    EXPECT_EQ(chart_->renders(), 1);
    const std::vector<ChartPoint> points = chart_->points();
    chart_->setSeries(points, {0, 100});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(testing::renderAt(*chart_, {100, HistoryChart::height}), first);
    EXPECT_EQ(chart_->renders(), 1);

    testing::renderAt(*chart_, {120, HistoryChart::height});
    testing::renderAt(*chart_, {120, HistoryChart::height});
    EXPECT_EQ(chart_->renders(), 2);

    std::vector<ChartPoint> next = points;
    next.push_back({points.back().date + std::chrono::seconds(60), 70});
    chart_->setSeries(next, {0, 100});
    testing::renderAt(*chart_, {120, HistoryChart::height});
    EXPECT_EQ(chart_->renders(), 3);
    chart_->setSeries(next, {0, 120});  // the same points on another range
    testing::renderAt(*chart_, {120, HistoryChart::height});
    testing::renderAt(*chart_, {120, HistoryChart::height});
    EXPECT_EQ(chart_->renders(), 4);
}

}  // namespace
}  // namespace kelvora
