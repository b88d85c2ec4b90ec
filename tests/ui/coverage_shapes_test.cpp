#include <gtest/gtest.h>

#include "ui/coverage_shapes.h"

namespace kelvora {
namespace {

using coverage_shapes::chart;

const QColor line(0, 200, 0);

int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

TEST(CoverageShapes, TheChartLineEndsSquareAtBothEnds) {
    const QImage image = chart({60, 40}, 1, {{10, 20}, {50, 20}}, 6, 5, line, Qt::transparent);
    EXPECT_EQ(alphaAt(image, 30, 20), 255);  // on the line
    EXPECT_EQ(alphaAt(image, 30, 22), 255);  // within its half width of 3
    EXPECT_EQ(alphaAt(image, 30, 24), 0);
    EXPECT_EQ(alphaAt(image, 11, 20), 255);
    EXPECT_EQ(alphaAt(image, 8, 20), 0);  // a round cap would reach here
    EXPECT_EQ(alphaAt(image, 51, 20), 0);
}

// A sharp turn gets a mitre whose tip reaches beyond a round join, unless the
// mitre would be longer than the limit allows.
TEST(CoverageShapes, TheChartLineTurnsWithAMitreUpToTheLimit) {
    const std::vector<QPointF> vee{{10.5, 5}, {30.5, 35}, {50.5, 5}};  // the corner on a pixel centre
    // The tip lies 3 / sin(33.7°) = 5.4 below the corner; 4.5 below it is 1.5
    // outside a round join.
    const QImage mitred = chart({60, 50}, 1, vee, 6, 5, line, Qt::transparent);
    EXPECT_GT(alphaAt(mitred, 30, 39), 200);
    const QImage rounded = chart({60, 50}, 1, vee, 6, 0.5, line, Qt::transparent);
    EXPECT_EQ(alphaAt(rounded, 30, 39), 0);
    EXPECT_EQ(alphaAt(rounded, 30, 37), 255);  // within the round join
}

TEST(CoverageShapes, TheChartAreaFillsBelowTheLineBetweenItsEnds) {
    const QColor area(0, 200, 0, 128);
    const QImage image = chart({60, 40}, 2, {{10, 10}, {50, 30}}, 1.5, 5, line, area);
    EXPECT_EQ(image.size(), QSize(120, 80));      // device pixels
    EXPECT_NEAR(alphaAt(image, 60, 70), 128, 2);  // below the line, in device pixels
    EXPECT_EQ(alphaAt(image, 60, 20), 0);         // above it
    EXPECT_EQ(alphaAt(image, 10, 70), 0);         // left of the first point
    EXPECT_EQ(alphaAt(image, 110, 70), 0);        // right of the last
}

// A value beyond the range takes the line out of the plot: above it the
// columns are all area, below it they are empty, and the part inside is drawn.
TEST(CoverageShapes, TheChartLineLeavingThePlotIsCutOffAtItsEdges) {
    const QColor area(0, 200, 0, 128);
    const std::vector<QPointF> points{{0, 20},   {10, 20},  {15, -200}, {25, -200},
                                      {30, 300}, {45, 300}, {50, 20},   {60, 20}};
    const QImage image = chart({60, 40}, 1, points, 1.5, 5, line, area);
    EXPECT_NEAR(alphaAt(image, 5, 19), 191, 2);  // three quarters of the pixel above the line at 20
    EXPECT_NEAR(alphaAt(image, 55, 19), 191, 2);
    EXPECT_NEAR(alphaAt(image, 20, 2), 128, 2);  // the line above the top: area down from it
    EXPECT_NEAR(alphaAt(image, 20, 38), 128, 2);
    EXPECT_EQ(alphaAt(image, 40, 2), 0);  // the line below the bottom: nothing
    EXPECT_EQ(alphaAt(image, 40, 38), 0);
}

}  // namespace
}  // namespace kelvora
