/*
 * Checks the font, label and theme helpers against the real Noto Sans CJK JP face, so the tests
 * need that font installed. Text widths are compared with each other, and colours are judged by
 * lightness or against the theme's own fields. The label is also rendered, because matching
 * properties alone would not show that glyphs get drawn.
 */
#include <QFontInfo>
#include <QFontMetricsF>
#include <QLabel>
#include <gtest/gtest.h>

#include "ui/render_probe.h"
#include "ui/text_style.h"
#include "ui/theme.h"

namespace kelvora {
namespace {

const TextStyle styles[] = {TextStyle::caption, TextStyle::caption2, TextStyle::subheadline, TextStyle::callout};

TEST(TextStyle, EveryStyleUsesTheJapaneseFaceWithTabularDigits) {
    for (TextStyle style : styles) {
        for (QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
            const QFont f = font(style, weight);
            // QFontInfo reports the face actually matched, so a silent fallback to another family
            // fails here.
            EXPECT_EQ(QFontInfo(f).family(), "Noto Sans CJK JP");
            const QFontMetricsF metrics(f);
            EXPECT_EQ(metrics.horizontalAdvance("12"), metrics.horizontalAdvance("98"));
            // Only the digits differ, so a reading that goes from 11% to 88% must not change the
            // text's width.
            EXPECT_EQ(metrics.horizontalAdvance("CPU 11% 52°"), metrics.horizontalAdvance("CPU 88% 47°"));
            for (QChar c : QString("設定…終了直近温度")) EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
        }
    }
}

TEST(TextStyle, LabelsCarryTheirStyleAndColour) {
    const Theme theme = Theme::dark();
    std::unique_ptr<QLabel> label(styledLabel("直近10分", TextStyle::caption, theme.secondary));
    EXPECT_EQ(label->font().pixelSize(), pointSize(TextStyle::caption));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), theme.secondary);
    // Something is drawn: the glyphs exist in the face.
    const QImage image = testing::renderAt(*label);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) inked += image.pixelColor(x, y).alpha() > 0;
    EXPECT_GT(inked, 20);
}

TEST(Theme, LightAndDarkDifferInForegroundAndBackground) {
    const Theme light = Theme::light();
    const Theme dark = Theme::dark();
    EXPECT_FALSE(light.isDark);
    EXPECT_TRUE(dark.isDark);
    // Lightness runs from 0 to 255, so 128 splits dark text from light text.
    EXPECT_LT(light.primary.lightness(), 128);
    EXPECT_GT(dark.primary.lightness(), 128);
    EXPECT_GT(light.background.lightness(), dark.background.lightness());
    EXPECT_EQ(light.color(Tint::green), light.green);
    EXPECT_EQ(dark.color(Tint::red), dark.red);
    EXPECT_EQ(Theme::forAppearance(true).background, dark.background);
}

}  // namespace
}  // namespace kelvora
