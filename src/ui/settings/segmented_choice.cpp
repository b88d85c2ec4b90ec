/*
 * Shows a row of checkable buttons that act as one choice. The button group keeps them exclusive
 * and gives each the index of its label as id, so ids, positions and the caller's list of options
 * agree. Clicks travel through the group to chosen(), while setCurrentIndex only moves the mark.
 */
#include "ui/settings/segmented_choice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>

namespace kelvora {

namespace {

// Joined segments: the outer corners rounded, the chosen one in the accent colour.
QString segmentStyle(bool first, bool last) {
    // With three segments the first rounds its left corners, the last its right ones and the
    // middle none; a single segment rounds both sides.
    const QString left = first ? "5px" : "0px";
    const QString right = last ? "5px" : "0px";
    return QString(
               "QPushButton { border: 1px solid palette(mid); %1 background: palette(button);"
               " color: palette(button-text); padding: 3px 14px;"
               " border-top-left-radius: %2; border-bottom-left-radius: %2;"
               " border-top-right-radius: %3; border-bottom-right-radius: %3; }"
               "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
               " border-color: palette(highlight); }"
               "QPushButton:disabled { color: palette(mid); }"
               // The focus frame the style draws is lost on the accent colour: the edge shows it.
               "QPushButton:focus { border-color: palette(highlight); }"
               "QPushButton:checked:focus { border-color: palette(highlighted-text); }")
        .arg(first ? "" : "border-left: none;", left, right);
}

}  // namespace

SegmentedChoice::SegmentedChoice(const std::vector<QString>& labels, QWidget* parent)
    : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group_->setExclusive(true);
    for (size_t i = 0; i < labels.size(); ++i) {
        auto* button = new QPushButton(labels[i], this);
        button->setCheckable(true);
        button->setFocusPolicy(Qt::TabFocus);
        button->setStyleSheet(segmentStyle(i == 0, i + 1 == labels.size()));
        group_->addButton(button, static_cast<int>(i));
        row->addWidget(button);
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // idClicked follows user clicks, not setChecked, which keeps setCurrentIndex silent and avoids
    // a loop when an owner shows a stored value.
    connect(group_, &QButtonGroup::idClicked, this, &SegmentedChoice::chosen);
}

// Gives -1 while no segment is checked, as right after construction.
int SegmentedChoice::currentIndex() const { return group_->checkedId(); }

void SegmentedChoice::setCurrentIndex(int index) {
    // An index without a segment, such as -1, leaves the mark where it was.
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

QAbstractButton* SegmentedChoice::segment(int index) const { return group_->button(index); }

int SegmentedChoice::count() const { return static_cast<int>(group_->buttons().size()); }

}  // namespace kelvora
