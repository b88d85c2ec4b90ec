#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;

namespace kelvora {

// The named text styles. Sizes are in points, which here are logical pixels,
// so that the popover's lengths and its text keep their proportions. Every
// style uses Noto Sans CJK JP, whose digits are all of one width (tabular).
enum class TextStyle { caption, caption2, subheadline, callout };

int pointSize(TextStyle style);
QFont font(TextStyle style, QFont::Weight weight = QFont::Normal);
// The Japanese face at any size, for text outside the named styles. Named,
// not left to fallback, so that kanji take their Japanese forms.
QFont systemFont(int points, QFont::Weight weight = QFont::Normal);

// A label in a style and colour, sized to its text.
QLabel* styledLabel(const QString& text, TextStyle style, const QColor& color, QFont::Weight weight = QFont::Normal);
// Gives a label made elsewhere the same style and colour.
QLabel* styleLabel(QLabel* label, TextStyle style, const QColor& color, QFont::Weight weight = QFont::Normal);

}  // namespace kelvora
