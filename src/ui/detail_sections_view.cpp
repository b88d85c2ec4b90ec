/*
 * Builds the widgets for a list of detail sections once, in the constructor. Each section becomes
 * a header label followed by one widget per line, which lineWidget picks by the line's kind. The
 * widgets are created without a parent and get their owner through the layouts they are added to.
 */
#include "ui/detail_sections_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/text_style.h"
#include "ui/value_blocks.h"

namespace kelvora {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Notes and rows read values.front(), so they must hold at least one value; cell rows loop and
// accept any number. The caller has to put the returned widget into a layout or give it a parent.
QWidget* lineWidget(const DetailLine& line, const Theme& theme) {
    switch (line.kind) {
        case DetailLine::Kind::note:
            return styledLabel(text(line.values.front().value), TextStyle::subheadline, theme.secondary);
        case DetailLine::Kind::row: {
            const DetailValue& v = line.values.front();
            return valueRow(text(v.label), text(v.value), v.severity, theme);
        }
        case DetailLine::Kind::cells: break;
    }
    auto* row = new QWidget;
    row->setObjectName("cellRow");
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(defaultSpacing);
    for (const DetailValue& v : line.values) {
        auto* cell = valueCell(text(v.label), text(v.value), v.severity, theme);
        cell->setMinimumWidth(1);  // equal shares, whatever the texts' widths
        cells->addWidget(cell, 1, Qt::AlignTop);
    }
    return row;
}

}  // namespace

DetailSectionsView::DetailSectionsView(const std::vector<DetailSection>& sections, const Theme& theme,
                                       QWidget* parent)
    : QWidget(parent) {
    auto* block = new QVBoxLayout(this);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(sectionSpacing);
    for (const DetailSection& section : sections) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(itemSpacing);
        auto* header = styledLabel(text(section.header), TextStyle::caption, theme.secondary);
        header->setObjectName("sectionHeader");
        stack->addWidget(header);
        for (const DetailLine& line : section.lines) stack->addWidget(lineWidget(line, theme));
        // Adding the stack to the block, which is already installed on this widget, is what makes
        // the labels and rows its children.
        block->addLayout(stack);
    }
}

}  // namespace kelvora
