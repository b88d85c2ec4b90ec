#pragma once

#include <QString>
#include <QWidget>

#include "ui/popover/severity.h"
#include "ui/theme.h"

class QLabel;

namespace kelvora {

class FigureLabel;

// The default gap between the items of a row, as the platform's stacks use it.
inline constexpr int defaultSpacing = 8;

// A block and the label in it that shows its value, which a new sample may
// change in place. The value label paints its own background, so a new value
// repaints that label alone.
struct ValueBlock {
    QWidget* widget;
    FigureLabel* value;
};

// A label (caption 2, secondary) over a value (subheadline, tabular digits)
// with a 6-point dot before it when the severity calls for one. Stretches to
// the width it is offered, content at the leading edge.
ValueBlock valueCell(const QString& label, const QString& value, Severity severity, const Theme& theme);

// One line: the label at the leading edge, the value at the trailing edge,
// a 7-point dot before the value when the severity calls for one.
ValueBlock valueRow(const QString& label, const QString& value, Severity severity, const Theme& theme);
// The same line with a label made elsewhere, given the line's style.
ValueBlock valueRow(QLabel* label, const QString& value, Severity severity, const Theme& theme);

}  // namespace kelvora
