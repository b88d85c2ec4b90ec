/*
 * Builds the widgets for the detail sections and keeps them up to date. build() makes the whole
 * tree and collects each value label in values_, in the order the sections list their values.
 * refresh() compares new sections with shown_, the data now on screen, and either writes new texts
 * into those labels or calls build() again. Both must leave shown_ and values_ matching what is
 * displayed, because the next refresh relies on them.
 */
#include "ui/popover/detail_sections_view.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/popover/figure_label.h"
#include "ui/popover/value_blocks.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Appends the line's value labels to values in the order of line.values. A note or row has to hold
// at least one value, as front() is read unchecked.
QWidget* lineWidget(const DetailLine& line, const Theme& theme, std::vector<FigureLabel*>& values) {
    switch (line.kind) {
        case DetailLine::Kind::note: {
            auto* note = new FigureLabel(text(line.values.front().value));
            styleLabel(note, TextStyle::subheadline, theme.secondary);
            note->setAutoFillBackground(true);  // a value, repainted alone when it changes
            values.push_back(note);
            return note;
        }
        case DetailLine::Kind::row: {
            const DetailValue& v = line.values.front();
            const ValueBlock row = valueRow(text(v.label), text(v.value), v.severity, theme);
            values.push_back(row.value);
            return row.widget;
        }
        case DetailLine::Kind::cells: break;
    }
    auto* row = new QWidget;
    row->setObjectName("cellRow");
    auto* cells = new QHBoxLayout(row);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(defaultSpacing);
    for (const DetailValue& v : line.values) {
        const ValueBlock cell = valueCell(text(v.label), text(v.value), v.severity, theme);
        // An explicit minimum takes the place of the one the cell's layout asks for, so the equal
        // stretch factors alone divide the width.
        cell.widget->setMinimumWidth(1);  // equal shares, whatever the texts' widths
        cells->addWidget(cell.widget, 1, Qt::AlignTop);
        values.push_back(cell.value);
    }
    return row;
}

// Whether b shows the same sections, lines, labels and severities as a: only
// values differ.
bool sameShape(const std::vector<DetailSection>& a, const std::vector<DetailSection>& b) {
    auto sameLine = [](const DetailLine& x, const DetailLine& y) {
        return x.kind == y.kind && std::equal(x.values.begin(), x.values.end(), y.values.begin(), y.values.end(),
                                              [](const DetailValue& v, const DetailValue& w) {
                                                  // Severity counts as shape because it is handed over
                                                  // only when a widget is created; setFigure() changes
                                                  // just the text, so a new severity needs a rebuild.
                                                  return v.label == w.label && v.severity == w.severity;
                                              });
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const DetailSection& x, const DetailSection& y) {
        return x.header == y.header &&
               std::equal(x.lines.begin(), x.lines.end(), y.lines.begin(), y.lines.end(), sameLine);
    });
}

}  // namespace

DetailSectionsView::DetailSectionsView(const std::vector<DetailSection>& sections, const Theme& theme, QWidget* parent)
    : QWidget(parent), theme_(theme), outer_(new QVBoxLayout(this)) {
    outer_->setContentsMargins(0, 0, 0, 0);
    build(sections);
}

void DetailSectionsView::refresh(const std::vector<DetailSection>& sections) {
    if (sections == shown_) return;
    if (!sameShape(sections, shown_)) {
        build(sections);
        return;
    }
    size_t i = 0;
    // The same shape means the same number of values in the same order, so i stays within values_
    // and meets the matching label.
    for (const DetailSection& section : sections)
        for (const DetailLine& line : section.lines)
            for (const DetailValue& v : line.values) values_[i++]->setFigure(text(v.value));
    shown_ = sections;
}

void DetailSectionsView::build(const std::vector<DetailSection>& sections) {
    // Deleting the old body destroys its labels and takes it out of the outer layout. The pointers
    // in values_ dangle from here, so they are cleared before new ones are collected. On the first
    // build body_ is null and the delete does nothing.
    delete body_;
    values_.clear();
    body_ = new QWidget;
    auto* block = new QVBoxLayout(body_);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(sectionSpacing);
    for (const DetailSection& section : sections) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(itemSpacing);
        auto* header = styledLabel(text(section.header), TextStyle::caption, theme_.secondary);
        header->setObjectName("sectionHeader");
        stack->addWidget(header);
        for (const DetailLine& line : section.lines) stack->addWidget(lineWidget(line, theme_, values_));
        block->addLayout(stack);
    }
    outer_->addWidget(body_);
    body_->show();  // at once: a layout would show it only later
    shown_ = sections;
}

}  // namespace kelvora
