/*
 * Builds label-and-value widgets, stacked in a cell or side by side in a row. Both shapes take
 * their value label from valueLabel and return it beside the block, so that a caller can change
 * the text later without rebuilding. The dot is settled when the block is built: changing the
 * value label neither adds, removes nor recolours it. Blocks are returned without a parent, so the
 * caller has to place or delete them.
 */
#include "ui/popover/value_blocks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/popover/figure_label.h"
#include "ui/popover/severity_dot.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

FigureLabel* valueLabel(const QString& value, const Theme& theme) {
    auto* label = new FigureLabel(value);
    styleLabel(label, TextStyle::subheadline, theme.primary);
    label->setAutoFillBackground(true);
    return label;
}

}  // namespace

ValueBlock valueCell(const QString& label, const QString& value, Severity severity, const Theme& theme) {
    auto* cell = new QWidget;
    cell->setObjectName("valueCell");
    cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* stack = new QVBoxLayout(cell);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(styledLabel(label, TextStyle::caption2, theme.secondary));

    auto* line = new QHBoxLayout;
    line->setSpacing(4);
    // With no dot nothing is added, not even a gap, and the value starts at the leading edge.
    if (auto* dot = severityDot(severity, 6, theme)) line->addWidget(dot, 0, Qt::AlignVCenter);
    FigureLabel* shown = valueLabel(value, theme);
    line->addWidget(shown, 0, Qt::AlignVCenter);
    // Takes up the spare width, which would otherwise be shared out and move the value from the
    // leading edge.
    line->addStretch(1);
    stack->addLayout(line);
    return {cell, shown};
}

ValueBlock valueRow(const QString& label, const QString& value, Severity severity, const Theme& theme) {
    // The new label has no parent yet; the row's layout takes it over.
    return valueRow(new QLabel(label), value, severity, theme);
}

ValueBlock valueRow(QLabel* label, const QString& value, Severity severity, const Theme& theme) {
    auto* row = new QWidget;
    row->setObjectName("valueRow");
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(defaultSpacing);
    line->addWidget(styleLabel(label, TextStyle::subheadline, theme.primary), 0, Qt::AlignVCenter);
    // The spare width goes here, between the label and the dot, and pushes the dot and value to
    // the trailing edge.
    line->addStretch(1);
    if (auto* dot = severityDot(severity, 7, theme)) line->addWidget(dot, 0, Qt::AlignVCenter);
    FigureLabel* shown = valueLabel(value, theme);
    line->addWidget(shown, 0, Qt::AlignVCenter);
    return {row, shown};
}

}  // namespace kelvora
