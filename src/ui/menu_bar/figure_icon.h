#pragma once

#include <QIcon>
#include <QImage>
#include <QList>
#include <QString>

#include "ui/menu_bar/leading_figure.h"

namespace kelvora {

// The menu-bar item's icon for panels that show no text beside it: the first
// figure of the menu-bar text drawn into a square, the number as large as
// fits and the unit small after it, white on a dark plate so that it reads on
// light and dark panels alike. Drawn in every size panels ask for, and drawn
// again only when the figure changes.
class FigureIcon {
public:
    static constexpr int sizes[] = {22, 24, 32, 48};

    FigureIcon();

    // True when the text's figure differs from the one drawn, which is then drawn.
    bool setText(const QString& text);

    const LeadingFigure& figure() const { return figure_; }
    // One image per entry of sizes, in that order.
    const QList<QImage>& images() const { return images_; }
    QIcon icon() const;
    int redraws() const { return redraws_; }

    static QImage draw(const LeadingFigure& figure, int size);

private:
    void redraw();

    LeadingFigure figure_;
    QList<QImage> images_;
    int redraws_ = 0;
};

// The icon beside a panel's own text of the figures: the plate with the
// product's initial, which reads as no figure of its own.
QList<QImage> markImages();

// The images as one icon, each size a pixmap of its own.
QIcon iconOf(const QList<QImage>& images);

}  // namespace kelvora
