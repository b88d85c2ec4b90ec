#include "ui/popover/figure_label.h"

#include <QEvent>

namespace kelvora {

FigureLabel::FigureLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { fit(); }

void FigureLabel::setFigure(const QString& text) {
    if (text == this->text()) return;
    setText(text);
    fit();
}

void FigureLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fit();
}

void FigureLabel::fit() {
    const QSize wanted = sizeHint();
    if (minimumSize() != wanted || maximumSize() != wanted) setFixedSize(wanted);
}

}  // namespace kelvora
