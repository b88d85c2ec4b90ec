#pragma once

#include <vector>

#include <QIcon>
#include <QImage>
#include <QList>

#include "store/menu_bar_text.h"

namespace kelvora {

// The menu-bar item's pictures for panels that show no text beside an icon:
// one square per chosen figure, since every host draws an item's icon into a
// square of the panel's height. A square says what it holds: a tag at the top
// left (C for CPU, M for memory, a thermometer for the CPU's temperature, G
// for the GPU's, F for the fan, P for power) in the figure's colour and
// the unit at the top right, the number large below; the network has two
// squares, its download and upload rate behind their arrows. White on a dark plate, so that it
// reads on light and dark panels alike. Drawn in every size panels ask for, and
// drawn again only when the figures change.
class FigureIcon {
public:
    static constexpr int sizes[] = {16, 22, 24, 32, 48};

    FigureIcon();

    // Draws the figures that differ from the ones drawn, and tells which
    // pictures are new: none when nothing changed.
    QList<qsizetype> setFigures(const std::vector<MenuBarFigure>& figures);

    const std::vector<MenuBarFigure>& figures() const { return figures_; }
    // The squares of all figures in their order; with no figure at all, one: the mark.
    qsizetype pictures() const { return images_.size(); }
    // One image per entry of sizes, in that order.
    const QList<QImage>& images(qsizetype picture) const { return images_[picture]; }
    // The square as an icon that draws itself sharp in any size a tray shows it.
    QIcon icon(qsizetype picture) const;
    // Squares drawn so far, the mark included.
    int redraws() const { return redraws_; }

    // The squares of one figure, in one size: two for the network (down, then up), else one.
    static QList<QImage> draw(const MenuBarFigure& figure, int size);
    static qsizetype squares(const MenuBarFigure& figure);

private:
    std::vector<MenuBarFigure> figures_;
    QList<QList<QImage>> images_;
    int redraws_ = 0;
};

// The icon beside a panel's own text of the figures: the plate with the
// product's initial, which reads as no figure of its own.
QList<QImage> markImages();

// The images as one icon, each size a pixmap of its own.
QIcon iconOf(const QList<QImage>& images);

}  // namespace kelvora
