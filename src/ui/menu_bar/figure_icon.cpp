#include "ui/menu_bar/figure_icon.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include "ui/text_style.h"

namespace kelvora {

namespace {

const QColor plateColor(32, 32, 32, 235);
const QColor textColor(Qt::white);

QImage plate(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(plateColor);
    p.drawRoundedRect(QRectF(image.rect()), size * 0.18, size * 0.18);
    return image;
}

QFont pixelFont(qreal pixels, QFont::Weight weight) {
    QFont font = systemFont(10, weight);
    font.setPixelSize(std::max(1, qRound(pixels)));
    return font;
}

}  // namespace

FigureIcon::FigureIcon() : figure_(leadingFigure({})) { redraw(); }

bool FigureIcon::setText(const QString& text) {
    LeadingFigure next = leadingFigure(text);
    if (next == figure_ && !images_.isEmpty()) return false;
    figure_ = std::move(next);
    redraw();
    return true;
}

void FigureIcon::redraw() {
    images_.clear();
    for (int size : sizes) images_.append(draw(figure_, size));
    ++redraws_;
}

QIcon FigureIcon::icon() const { return iconOf(images_); }

// The number takes the largest pixel size at which it and its unit (at under
// half that size) fit the plate's inner width, up to a digit height of two thirds
// of the plate. A unit that would leave the number too small to read (the
// "rpm" of four digits) is left out: the tooltip still has it.
QImage FigureIcon::draw(const LeadingFigure& figure, int size) {
    struct Fit {
        QFont number, unit;
        qreal numberWidth = 0, unitWidth = 0, digitHeight = 0, pixels = 0;
    };
    const auto fit = [size, &figure](const QString& unitText) {
        Fit f;
        for (f.pixels = size * 0.92; f.pixels > 4; f.pixels -= 0.5) {
            f.number = pixelFont(f.pixels, QFont::Bold);
            f.unit = pixelFont(f.pixels * 0.45, QFont::Medium);
            f.numberWidth = QFontMetricsF(f.number).tightBoundingRect(figure.number).width();
            f.unitWidth = unitText.isEmpty() ? 0 : QFontMetricsF(f.unit).horizontalAdvance(unitText) + 0.5;
            f.digitHeight = QFontMetricsF(f.number).tightBoundingRect("0").height();
            if (f.numberWidth + f.unitWidth <= size - 1.0 && f.digitHeight <= size * 0.68) break;
        }
        return f;
    };
    QString unit = figure.unit;
    Fit f = fit(unit);
    if (!unit.isEmpty() && f.pixels < size * 0.42) {
        unit.clear();
        f = fit(unit);
    }

    QImage image = plate(size);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(textColor);
    const qreal left = (size - f.numberWidth - f.unitWidth) / 2;
    const qreal baseline = (size + f.digitHeight) / 2;
    p.setFont(f.number);
    p.drawText(QPointF(left - QFontMetricsF(f.number).tightBoundingRect(figure.number).left(), baseline),
               figure.number);
    if (!unit.isEmpty()) {
        p.setFont(f.unit);
        p.drawText(QPointF(left + f.numberWidth + 0.5, baseline), unit);
    }
    return image;
}

QList<QImage> markImages() {
    QList<QImage> images;
    for (int size : FigureIcon::sizes) {
        QImage image = plate(size);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(textColor);
        p.setFont(pixelFont(size * 0.8, QFont::Bold));
        p.drawText(image.rect(), Qt::AlignCenter, "k");
        images.append(image);
    }
    return images;
}

QIcon iconOf(const QList<QImage>& images) {
    QIcon icon;
    for (const QImage& image : images) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

}  // namespace kelvora
