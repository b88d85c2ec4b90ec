#include <gtest/gtest.h>

#include "ui/menu_bar/figure_icon.h"

namespace kelvora {
namespace {

TEST(LeadingFigure, TakesTheFirstNumberAndTheUnitWrittenAfterIt) {
    const struct {
        const char* text;
        LeadingFigure figure;
    } cases[] = {
        {"CPU 23% 52°", {"23", "%"}},     {"52° CPU 3%", {"52", "°"}},
        {"GPU 61°", {"61", "°"}},         {"メモリ 100%", {"100", "%"}},
        {"1234rpm 52°", {"1234", "rpm"}}, {"12.3W", {"12.3", "W"}},
        {"↓35K ↑1.2M", {"35", "K"}},      {"CPU —", {"—", ""}},
        {"kelvora", {"—", ""}},           {"", {"—", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(leadingFigure(QString::fromUtf8(c.text)), c.figure) << c.text;
}

// The bounding box of the near-white (text) pixels.
QRect textBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).lightness() > 160) box |= QRect(x, y, 1, 1);
    return box;
}

TEST(FigureIcon, DrawsTheNumberLargeInEverySquareSize) {
    FigureIcon icon;
    icon.setText("CPU 23% 52°");
    ASSERT_EQ(icon.images().size(), 4);
    for (qsizetype i = 0; i < icon.images().size(); ++i) {
        const QImage& image = icon.images()[i];
        const int size = FigureIcon::sizes[i];
        EXPECT_EQ(image.size(), QSize(size, size));
        // Digits at least two fifths of the icon high (9 pixels at 22), kept inside it.
        const QRect box = textBox(image);
        EXPECT_GE(box.height(), size * 2 / 5) << size;
        EXPECT_TRUE(QRect(0, 0, size, size).contains(box)) << size;
        EXPECT_GE(box.width(), size * 2 / 3) << size;
    }
    // Different figures look different; the plate is the same dark square.
    EXPECT_NE(FigureIcon::draw({"23", "%"}, 22), FigureIcon::draw({"24", "%"}, 22));
    EXPECT_NE(FigureIcon::draw({"23", "%"}, 22), FigureIcon::draw({"23", "°"}, 22));
    EXPECT_LT(icon.images()[0].pixelColor(11, 1).lightness(), 60);
}

TEST(FigureIcon, FourDigitsStayInsideTheIcon) {
    for (const char* number : {"100", "1234", "12.3"}) {
        const QImage image = FigureIcon::draw({number, "rpm"}, 22);
        const QRect box = textBox(image);
        EXPECT_TRUE(QRect(1, 1, 20, 20).contains(box)) << number;
        EXPECT_GE(box.height(), 6) << number;
    }
}

TEST(FigureIcon, IsDrawnAgainOnlyWhenItsFigureChanges) {
    FigureIcon icon;
    const int first = icon.redraws();
    const struct {
        const char* text;
        bool redrawn;
    } steps[] = {
        {"CPU —", false},                                // the dash it starts with
        {"CPU 23% 52°", true},  {"CPU 23% 52°", false},  // the same text
        {"CPU 23% 53°", false},                          // only a later figure changed
        {"CPU 24% 53°", true},  {"CPU 24%", false},     {"kelvora", true},
    };
    int redraws = first;
    for (const auto& step : steps) {
        EXPECT_EQ(icon.setText(QString::fromUtf8(step.text)), step.redrawn) << step.text;
        redraws += step.redrawn;
        EXPECT_EQ(icon.redraws(), redraws) << step.text;
    }
    EXPECT_EQ(icon.images()[0], FigureIcon::draw({"—", ""}, 22));
}

TEST(FigureIcon, TheMarkHoldsNoFigure) {
    const QList<QImage> mark = markImages();
    ASSERT_EQ(mark.size(), 4);
    for (qsizetype i = 0; i < mark.size(); ++i) EXPECT_EQ(mark[i].width(), FigureIcon::sizes[i]);
    EXPECT_NE(mark[0], FigureIcon::draw({"—", ""}, 22));
}

}  // namespace
}  // namespace kelvora
