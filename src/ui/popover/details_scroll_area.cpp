#include "ui/popover/details_scroll_area.h"

#include <QEvent>
#include <QScrollBar>

namespace kelvora {

DetailsScrollArea::DetailsScrollArea(QWidget* details, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidgetResizable(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // A scroller draws no focus: Tab passes it by, a click still lets the keys scroll.
    setFocusPolicy(Qt::ClickFocus);
    // The panel's background shows through, as it does around the details.
    viewport()->setAutoFillBackground(false);
    details->setAutoFillBackground(false);
    setWidget(details);
    details->installEventFilter(this);
}

QSize DetailsScrollArea::sizeHint() const {
    const QSize details = widget() ? widget()->sizeHint() : QSize();
    return {details.width(), std::max(0, details.height())};
}

// Two lines of details at the least, so that there is something to scroll.
QSize DetailsScrollArea::minimumSizeHint() const {
    return {0, std::min(sizeHint().height(), 2 * fontMetrics().height())};
}

// The details change in place as sections come and go; the panel follows their height.
bool DetailsScrollArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

}  // namespace kelvora
