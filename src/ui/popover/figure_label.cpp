#include "ui/popover/figure_label.h"

#include <QEvent>
#include <QPainter>
#include <QtMath>

namespace kelvora {

FigureLabel::FigureLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    figure_.setTextFormat(Qt::PlainText);
    fit();
}

void FigureLabel::setFigure(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    fit();
}

void FigureLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
}

// Drawn as a plain label draws a line of text that fills it, to the pixel.
void FigureLabel::paintEvent(QPaintEvent*) {
    if (figure_.text() != text()) fit();  // set as a plain label's text
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? palette().currentColorGroup() : QPalette::Disabled, foregroundRole()));
    painter.drawStaticText(contentsRect().topLeft(), figure_);
}

void FigureLabel::fit() {
    figure_.setText(text());
    figure_.prepare(QTransform(), font());
    const QSizeF laidOut = figure_.size();
    // An empty label keeps a line's height, as a plain one does.
    const QSize wanted = text().isEmpty() ? sizeHint() : QSize(qCeil(laidOut.width()), qCeil(laidOut.height()));
    if (minimumSize() != wanted || maximumSize() != wanted) setFixedSize(wanted);
}

}  // namespace kelvora
