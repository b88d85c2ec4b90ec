/*
 * Maps each named style to a size, builds the font from it and applies font and colour to labels.
 */
#include "ui/text_style.h"

#include <QLabel>

namespace kelvora {

namespace {
constexpr auto family = "Noto Sans CJK JP";
}

int pointSize(TextStyle style) {
    switch (style) {
        case TextStyle::caption: return 11;
        case TextStyle::caption2: return 10;
        case TextStyle::subheadline: return 12;
        case TextStyle::callout: return 13;
    }
    return 12;
}

QFont systemFont(int points, QFont::Weight weight) {
    QFont f(family);
    // Set in pixels, so the text does not grow with the screen's DPI as a point size would.
    f.setPixelSize(points);
    f.setWeight(weight);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

QFont font(TextStyle style, QFont::Weight weight) { return systemFont(pointSize(style), weight); }

QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color, QFont::Weight weight) {
    return styleLabel(new QLabel(text), style, color, weight);
}

QLabel* styleLabel(QLabel* label, TextStyle style, const QColor& color, QFont::Weight weight) {
    label->setFont(font(style, weight));
    // By default a label guesses the format and would render text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    QPalette p = label->palette();
    // With no group named, this covers active, inactive and disabled alike.
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

}  // namespace kelvora
