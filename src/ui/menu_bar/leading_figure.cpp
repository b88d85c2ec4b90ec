/*
 * Cuts the first number and its unit out of a text with three forward scans, each starting where
 * the last one stopped.
 */
#include "ui/menu_bar/leading_figure.h"

#include "store/store_texts.h"

namespace kelvora {

LeadingFigure leadingFigure(const QString& text) {
    qsizetype start = 0;
    while (start < text.size() && !text[start].isDigit()) ++start;
    if (start == text.size()) return {QString::fromUtf8(store_texts::missingValue), {}};
    // Dots belong to the number: "3.4GHz" gives 3.4 and GHz, while "23 %" gives an empty unit.
    qsizetype end = start;
    while (end < text.size() && (text[end].isDigit() || text[end] == '.')) ++end;
    qsizetype unitEnd = end;
    while (unitEnd < text.size() && !text[unitEnd].isSpace()) ++unitEnd;
    return {text.mid(start, end - start), text.mid(end, unitEnd - end)};
}

}  // namespace kelvora
