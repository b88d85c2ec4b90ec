#pragma once

#include <QString>
#include <QWidget>

#include "ui/severity.h"
#include "ui/theme.h"

namespace kelvora {

// The default gap between the items of a row, as the platform's stacks use it.
inline constexpr int defaultSpacing = 8;

// A label (caption 2, secondary) over a value (subheadline, tabular digits)
// with a 6-point dot before it when the severity calls for one. Stretches to
// the width it is offered, content at the leading edge.
QWidget* valueCell(const QString& label, const QString& value, Severity severity, const Theme& theme);

// One line: the label at the leading edge, the value at the trailing edge,
// a 7-point dot before the value when the severity calls for one.
QWidget* valueRow(const QString& label, const QString& value, Severity severity, const Theme& theme);

}  // namespace kelvora
