#pragma once

#include <memory>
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
// reads on light and dark panels alike. Drawn in the sizes the panel asks for,
// each once, and drawn again only when the figures change.
class FigureIcon {
public:
    static constexpr int sizes[] = {16, 22, 24, 32, 48};

    FigureIcon();

    // Takes the figures that differ from the ones shown, and tells which
    // pictures are new: none when nothing changed. A new picture is drawn
    // only in the sizes it is then asked for.
    QList<qsizetype> setFigures(const std::vector<MenuBarFigure>& figures);

    const std::vector<MenuBarFigure>& figures() const { return figures_; }
    // The squares of all figures in their order; with no figure at all, one: the mark.
    qsizetype pictures() const { return qsizetype(pictures_.size()); }
    // One image per entry of sizes, in that order, drawn when first asked
    // for: a notifier host picks the size it shows from them.
    const QList<QImage>& images(qsizetype picture) const;
    // The square as an icon that draws itself sharp in the one size a tray shows it.
    QIcon icon(qsizetype picture) const;
    // The sides the picture has been drawn in so far, in the order they were asked for.
    QList<int> sidesDrawn(qsizetype picture) const;
    // Pictures made new so far, the mark included.
    int redraws() const { return redraws_; }

    // The squares of one figure, in one size: two for the network (down, then up), else one.
    static QList<QImage> draw(const MenuBarFigure& figure, int size);
    static qsizetype squares(const MenuBarFigure& figure);

    class Picture;

private:
    std::vector<MenuBarFigure> figures_;
    std::vector<std::shared_ptr<Picture>> pictures_;  // shared with the icons made of them
    int redraws_ = 0;
};

// The icon beside a panel's own text of the figures: the plate with the
// product's initial, which reads as no figure of its own.
QList<QImage> markImages();

// The images as one icon, each size a pixmap of its own.
QIcon iconOf(const QList<QImage>& images);

}  // namespace kelvora
