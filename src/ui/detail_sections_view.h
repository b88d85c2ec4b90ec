#pragma once

#include <vector>

#include <QWidget>

#include "ui/detail_sections.h"
#include "ui/theme.h"

namespace kelvora {

// The popover's detail block: the sections one under the other, 9 points
// apart; each a caption header over its rows and cell rows, 2 points apart.
class DetailSectionsView : public QWidget {
    Q_OBJECT

public:
    static constexpr int sectionSpacing = 9;
    static constexpr int itemSpacing = 2;

    DetailSectionsView(const std::vector<DetailSection>& sections, const Theme& theme, QWidget* parent = nullptr);
};

}  // namespace kelvora
