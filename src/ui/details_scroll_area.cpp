#include "ui/details_scroll_area.h"

#include <QScrollBar>

namespace kelvora {

DetailsScrollArea::DetailsScrollArea(QWidget* details, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The panel's background shows through, as it does around the details.
    viewport()->setAutoFillBackground(false);
    details->setAutoFillBackground(false);
    setWidget(details);
}

QSize DetailsScrollArea::sizeHint() const {
    const QSize details = widget() ? widget()->sizeHint() : QSize();
    return {details.width(), std::max(0, details.height())};
}

// Two lines of details at the least, so that there is something to scroll.
QSize DetailsScrollArea::minimumSizeHint() const {
    return {0, std::min(sizeHint().height(), 2 * fontMetrics().height())};
}

}  // namespace kelvora
