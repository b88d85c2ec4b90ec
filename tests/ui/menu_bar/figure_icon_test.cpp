#include <functional>

#include <QPainter>
#include <gtest/gtest.h>

#include "ui/menu_bar/figure_icon.h"

namespace kelvora {
namespace {

using enum MenuBarItem;

bool whiteInk(QColor c) { return c.alpha() > 200 && std::min({c.red(), c.green(), c.blue()}) > 170; }
bool colouredInk(QColor c) { return c.alpha() > 200 && c.hsvSaturation() > 100 && c.value() > 150; }

// The bounding box of the pixels of one kind within rows [top, bottom).
QRect inkBox(const QImage& image, const std::function<bool(QColor)>& ink, int top = 0, int bottom = -1) {
    if (bottom < 0) bottom = image.height();
    QRect box;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ink(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

int differingPixels(const QImage& a, const QImage& b, int top, int bottom) {
    int count = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            count +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 120;
        }
    return count;
}

const MenuBarFigure everyKind[] = {
    {cpu, "23%", "", false},          {cpu, "100%", "", false},    {memory, "41%", "", false},
    {memory, "100%", "", false},      {cpuTemp, "58°", "", false}, {cpuTemp, "125°", "", false},
    {gpuTemp, "48°", "", false},      {fan, "2.6k", "", false},    {fan, "999", "", false},
    {power, "6.3W", "", false},       {power, "123W", "", false},  {network, "1.2M", "35K", false},
    {network, "125M", "999K", false}, {network, "0", "0", false},  {cpu, "—", "", false},
};

// Each figure, at every size, keeps its ink inside the plate (nothing cut at
// an edge), has digits tall enough to read, and shows its tag or arrows in
// colour at the top.
TEST(FigureIcon, EveryFigureFitsAndReadsAtEverySize) {
    for (const MenuBarFigure& figure : everyKind) {
        for (int size : FigureIcon::sizes) {
            const std::string what = figure.value + " " + std::to_string(size);
            const QList<QImage> squares = FigureIcon::draw(figure, size);
            ASSERT_EQ(squares.size(), figure.item == network ? 2 : 1) << what;
            for (const QImage& image : squares) {
                ASSERT_EQ(image.size(), QSize(size, size)) << what;
                const QRect inner(1, 1, size - 2, size - 2);
                EXPECT_TRUE(inner.contains(inkBox(image, whiteInk))) << what;
                EXPECT_TRUE(inner.contains(inkBox(image, colouredInk))) << what;
                const int numberTop = size * 9 / 20;
                const QRect number = inkBox(image, whiteInk, numberTop);
                if (figure.value != "—") {
                    EXPECT_GE(number.height(), size * 2 / 5) << what;  // 6 pixels at 16
                    EXPECT_GE(number.width(), size / 4) << what;
                }
                const QRect tag = inkBox(image, colouredInk);
                EXPECT_GE(tag.height(), size / 4) << what;
                EXPECT_LT(tag.bottom(), numberTop) << what;  // the tag stays above the number
            }
        }
    }
}

// The same number of two figures reads as two figures: CPU and memory, the
// CPU's and the GPU's temperature differ in their tags at every size.
TEST(FigureIcon, FiguresWithTheSameNumberAreToldApart) {
    const struct {
        MenuBarFigure a, b;
    } pairs[] = {
        {{cpu, "41%", "", false}, {memory, "41%", "", false}},
        {{cpuTemp, "58°", "", false}, {gpuTemp, "58°", "", false}},
        {{cpu, "58%", "", false}, {cpuTemp, "58°", "", false}},
        {{fan, "6.3k", "", false}, {power, "6.3W", "", false}},
        {{network, "35K", "35K", false}, {memory, "35%", "", false}},
    };
    for (const auto& pair : pairs) {
        for (int size : FigureIcon::sizes) {
            const QImage a = FigureIcon::draw(pair.a, size)[0], b = FigureIcon::draw(pair.b, size)[0];
            EXPECT_GE(differingPixels(a, b, 0, size * 9 / 20), size / 2) << pair.a.value << " " << size;
        }
    }
    // The network's two rates are told apart by their arrows.
    for (int size : FigureIcon::sizes) {
        const QList<QImage> rates = FigureIcon::draw({network, "35K", "35K", false}, size);
        EXPECT_GE(differingPixels(rates[0], rates[1], 0, size * 9 / 20), size / 2) << size;
    }
    // And a change of the number alone shows in the number.
    for (int size : FigureIcon::sizes) {
        const QImage a = FigureIcon::draw({cpu, "23%", "", false}, size)[0];
        const QImage b = FigureIcon::draw({cpu, "28%", "", false}, size)[0];
        EXPECT_GE(differingPixels(a, b, size * 9 / 20, size), 2) << size;
    }
}

// A figure past its threshold has its number in the warning colour, and only then.
TEST(FigureIcon, AWarningFigureIsDrawnInTheWarningColour) {
    const auto yellowInk = [](QColor c) {
        return c.alpha() > 200 && c.red() > 200 && c.green() > 170 && c.blue() < 110;
    };
    for (MenuBarFigure figure : {MenuBarFigure{cpuTemp, "97°", "", false}, MenuBarFigure{power, "12W", "", false}}) {
        for (int size : FigureIcon::sizes) {
            const int top = size * 9 / 20;
            EXPECT_TRUE(inkBox(FigureIcon::draw(figure, size)[0], yellowInk, top).isEmpty()) << size;
            figure.warning = true;
            EXPECT_GE(inkBox(FigureIcon::draw(figure, size)[0], yellowInk, top).height(), size / 3) << size;
            figure.warning = false;
        }
    }
}

TEST(FigureIcon, DrawsAgainOnlyTheFiguresThatChange) {
    FigureIcon icon;
    EXPECT_EQ(icon.pictures(), 1);
    EXPECT_EQ(icon.images(0), markImages());
    const MenuBarFigure cpu23{cpu, "23%", "", false}, cpu24{cpu, "24%", "", false};
    const MenuBarFigure warm{cpuTemp, "52°", "", false}, warmer{cpuTemp, "53°", "", false};
    const MenuBarFigure idle{network, "0", "0", false}, busy{network, "1.2M", "0", false};
    const struct {
        std::vector<MenuBarFigure> figures;
        QList<qsizetype> redrawn;
    } steps[] = {
        {{cpu23, warm}, {0, 1}},
        {{cpu23, warm}, {}},
        {{cpu23, warmer}, {1}},
        {{cpu24, warmer}, {0}},
        {{cpu24}, {}},
        {{cpu24, warm}, {1}},
        {{cpu24, idle, warm}, {1, 2, 3}},
        {{cpu24, busy, warm}, {1, 2}},
        {{cpu23, busy, warm}, {0}},
        {{}, {0}},
        {{warm, cpu23}, {0, 1}},
    };
    int redraws = icon.redraws();
    for (const auto& step : steps) {
        EXPECT_EQ(icon.setFigures(step.figures), step.redrawn) << step.figures.size();
        redraws += int(step.redrawn.size());
        EXPECT_EQ(icon.redraws(), redraws);
        QList<QImage> expected;  // each figure's squares, in order, in the smallest size
        for (const MenuBarFigure& figure : step.figures) expected += FigureIcon::draw(figure, FigureIcon::sizes[0]);
        ASSERT_EQ(icon.pictures(), std::max<qsizetype>(expected.size(), 1));
        for (qsizetype i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(icon.images(i).size(), qsizetype(std::size(FigureIcon::sizes)));
            EXPECT_EQ(icon.images(i)[0], expected[i]);
        }
        if (step.figures.empty()) {
            EXPECT_EQ(icon.images(0), markImages());
        }
    }
}

// A tray shows its icons in its own size (14 pixels in a 16-pixel trayer):
// the square is drawn in that size, not scaled from another.
TEST(FigureIcon, ATrayIconIsDrawnInTheSizeItIsShown) {
    FigureIcon icon;
    const MenuBarFigure rates{network, "1.2M", "35K", false};
    icon.setFigures({{cpu, "23%", "", false}, rates});
    for (int side : {14, 20, 22, 30}) {
        const auto shown = [&](qsizetype picture) {
            return icon.icon(picture).pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const auto drawn = [&](const MenuBarFigure& figure, qsizetype square) {
            return FigureIcon::draw(figure, side)[square].convertToFormat(QImage::Format_ARGB32);
        };
        EXPECT_EQ(shown(0), drawn({cpu, "23%", "", false}, 0)) << side;
        EXPECT_EQ(shown(2), drawn(rates, 1)) << side;
    }
}

// An XEmbed tray shows one size: a new picture is drawn in that size alone,
// once, and a picture whose figure is unchanged is not drawn again. A notifier
// host reads every size.
TEST(FigureIcon, ANewPictureIsDrawnOnlyInTheSizesItIsShownIn) {
    FigureIcon icon;
    const MenuBarFigure usage{cpu, "23%", "", false}, warm{cpuTemp, "52°", "", false};
    const MenuBarFigure warmer{cpuTemp, "53°", "", false};
    icon.setFigures({usage, warm});
    EXPECT_EQ(icon.sidesDrawn(0), QList<int>());
    EXPECT_EQ(icon.sidesDrawn(1), QList<int>());

    QImage window(22, 22, QImage::Format_ARGB32_Premultiplied);
    const auto show = [&](qsizetype picture) {
        window.fill(Qt::transparent);
        QPainter p(&window);
        icon.icon(picture).paint(&p, window.rect());
    };
    for (int i = 0; i < 3; ++i) show(0);
    show(1);
    EXPECT_EQ(icon.sidesDrawn(0), QList<int>{22});
    EXPECT_EQ(icon.sidesDrawn(1), QList<int>{22});
    EXPECT_EQ(window, FigureIcon::draw(warm, 22)[0]);

    icon.setFigures({usage, warmer});
    EXPECT_EQ(icon.sidesDrawn(0), QList<int>{22});
    EXPECT_EQ(icon.sidesDrawn(1), QList<int>());
    EXPECT_EQ(icon.images(1).size(), qsizetype(std::size(FigureIcon::sizes)));
    EXPECT_EQ(icon.sidesDrawn(1), QList<int>(std::begin(FigureIcon::sizes), std::end(FigureIcon::sizes)));
    EXPECT_EQ(icon.images(1)[1], FigureIcon::draw(warmer, 22)[0]);
}

TEST(FigureIcon, TheMarkHoldsNoFigure) {
    const QList<QImage> mark = markImages();
    ASSERT_EQ(mark.size(), qsizetype(std::size(FigureIcon::sizes)));
    for (qsizetype i = 0; i < mark.size(); ++i) EXPECT_EQ(mark[i].width(), FigureIcon::sizes[i]);
    EXPECT_NE(mark[1], FigureIcon::draw({cpu, "—", "", false}, FigureIcon::sizes[1])[0]);
}

}  // namespace
}  // namespace kelvora
