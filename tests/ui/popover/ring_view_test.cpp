/*
 * Checks how a fraction becomes an arc, first as a bare number and then in the pixels of a
 * rendered ring. The arc tests draw a ring in a tint, then sample points along the middle of its
 * stroke and compare them with that tint. The remaining tests look at the colour of the value and
 * at the accessible name.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "ui/popover/ring_view.h"
#include "ui/render_probe.h"

namespace kelvora {
namespace {

using testing::near;
using testing::pixel;

// NaN compares false with both bounds, so a plain comparison against 0 and 1 would let it through;
// the exact comparison here would fail on it, as NaN equals nothing.
TEST(RingExtent, ClampsToTheRingAndTreatsMissingAsEmpty) {
    const struct {
        std::optional<double> fraction;
        double extent;
    } cases[] = {
        {std::nullopt, 0},
        {0.0, 0},
        {0.5, 0.5},
        {1.0, 1},
        {1.7, 1},
        {-0.2, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ringExtent(c.fraction), c.extent);
}

// Probes the middle of the stroke at an angle counted clockwise from 12 o'clock.
class RingArc : public ::testing::Test {
protected:
    const QColor tint{255, 0, 255};

    // Must come before onStroke() or tinted(), which take their geometry from the ring kept here.
    QImage draw(std::optional<double> fraction) {
        ring_ = std::make_unique<RingView>("CPU", "cpu", fraction, "46%", tint, false, Theme::light());
        return testing::renderAt(*ring_, {74, ring_->sizeHint().height()});
    }

    // Image y grows downwards, hence the minus before the cosine: 0° gives (0, -r), the top, and
    // 90° gives (r, 0), the right.
    QPointF onStroke(double degrees) const {
        const QRectF square = ring_->ringRect();
        const double a = degrees * std::numbers::pi / 180;
        const double r = square.width() / 2;
        return square.center() + QPointF(r * std::sin(a), -r * std::cos(a));
    }

    bool tinted(const QImage& image, double degrees) const { return near(pixel(image, onStroke(degrees)), tint, 40); }

    std::unique_ptr<RingView> ring_;
};

TEST_F(RingArc, HalfCoversTheRightHalfFromTwelveClockwise) {
    const QImage image = draw(0.5);
    // The angles keep clear of 0° and 180°, where the rounded ends of the stroke reach past the
    // arc itself.
    for (double d : {10.0, 45.0, 90.0, 135.0, 170.0}) EXPECT_TRUE(tinted(image, d)) << d;
    for (double d : {200.0, 225.0, 270.0, 315.0, 345.0}) EXPECT_FALSE(tinted(image, d)) << d;
}

TEST_F(RingArc, FullAndOverfullDrawTheWholeRing) {
    for (double fraction : {1.0, 1.7}) {
        const QImage image = draw(fraction);
        for (double d = 0; d < 360; d += 30) EXPECT_TRUE(tinted(image, d)) << fraction << " at " << d;
    }
}

TEST_F(RingArc, TinyFractionsShowAShortRoundedStrokeAtTwelve) {
    // 8e-5 of a turn is 0.0288°, less than the sixteenth of a degree in which QPainter's integer
    // arcs count, so an angle rounded to such units would vanish. The last value is the smallest
    // positive double.
    for (double fraction : {8e-5, 1e-5, std::numeric_limits<double>::denorm_min()}) {
        const QImage image = draw(fraction);
        EXPECT_TRUE(tinted(image, 0)) << fraction;
        for (double d : {15.0, 345.0}) EXPECT_FALSE(tinted(image, d)) << fraction << " at " << d;
    }
}

TEST_F(RingArc, AbsentZeroAndNegativeShowTheTrackAlone) {
    for (std::optional<double> fraction :
         {std::optional<double>{}, std::optional<double>{0.0}, std::optional<double>{-0.2}}) {
        const QImage image = draw(fraction);
        for (double d = 0; d < 360; d += 30) {
            const QColor c = pixel(image, onStroke(d));
            EXPECT_FALSE(near(c, tint, 40)) << d;
            // The track: the primary colour at low opacity.
            EXPECT_GT(c.alpha(), 10) << d;
            // The lower bound shows that something is drawn, the upper one that it is no opaque
            // arc; this relies on the image being transparent behind the ring.
            EXPECT_LT(c.alpha(), 60) << d;
        }
    }
}

TEST_F(RingArc, TheTrackIsNotClippedAtTheTop) {
    const QImage image = draw(std::nullopt);
    // This lies 32 straight above the centre, at the outer edge of the stroke; a ring set too
    // close to the widget's top would lose it.
    const QPointF outerTop = ring_->ringRect().center() - QPointF(0, 29 + 3);
    EXPECT_GT(pixel(image, outerTop).alpha(), 10);
}

// Even with no arc to colour (a CPU at rest that runs hot), the value shows the warning.
TEST(RingView, AWarningDrawsTheValueInTheWarningColour) {
    const Theme theme = Theme::light();
    const auto yellowPixels = [&](bool warning) {
        RingView ring("CPU", "cpu", 0.0, "0%", theme.green, warning, theme);
        const QImage image = testing::renderAt(ring, {74, ring.sizeHint().height()});
        int count = 0;
        // The comparison includes alpha, so the faint antialiased edges of the glyphs are not
        // counted.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += near(image.pixelColor(x, y), theme.yellow, 40);
        return count;
    };
    EXPECT_EQ(yellowPixels(false), 0);
    EXPECT_GT(yellowPixels(true), 20);
}

TEST(RingView, PresentsTitleAndTextAsOneAccessibleLabel) {
    RingView ring("CPU", "cpu", 0.456, "46%", Qt::green, false, Theme::light());
    EXPECT_EQ(ring.accessibleName(), "CPU 46%");
}

}  // namespace
}  // namespace kelvora
