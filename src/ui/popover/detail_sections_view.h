#pragma once

#include <vector>

#include <QWidget>

#include "ui/popover/detail_sections.h"
#include "ui/theme.h"

class QVBoxLayout;

namespace kelvora {

class FigureLabel;

// The popover's detail block: the sections one under the other, 9 points
// apart; each a caption header over its rows and cell rows, 2 points apart.
class DetailSectionsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sectionSpacing = 9;
    static constexpr int itemSpacing = 2;

    DetailSectionsView(const std::vector<DetailSection>& sections, const Theme& theme, QWidget* parent = nullptr);

    // Shows other sections: when only their values differ (the usual new
    // sample), the value labels change in place; otherwise the block is built anew.
    void refresh(const std::vector<DetailSection>& sections);

private:
    void build(const std::vector<DetailSection>& sections);

    Theme theme_;
    QVBoxLayout* outer_;
    QWidget* body_ = nullptr;
    std::vector<DetailSection> shown_;
    std::vector<FigureLabel*> values_;  // every value label, in the order of the sections' values
};

}  // namespace kelvora
