#include "ui/popover/content_place_keeper.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QScrollBar>
#include <QTimer>

namespace kelvora {

ContentPlaceKeeper::ContentPlaceKeeper(QWidget& window) : window_(window) {
    focusConnection_ = QObject::connect(qApp, &QApplication::focusChanged, &window_,
                                        [this](QWidget* old, QWidget* now) { focusChanged(old, now); });
}

ContentPlaceKeeper::~ContentPlaceKeeper() { QObject::disconnect(focusConnection_); }

void ContentPlaceKeeper::forget() {
    focusName_.clear();
    offset_ = 0;
}

void ContentPlaceKeeper::focusChanged(QWidget* old, QWidget* now) {
    if (now && now != &window_ && window_.isAncestorOf(now)) {
        focusName_ = now->objectName();
        return;
    }
    // A focused widget that goes with its content leaves the focus nowhere
    // or on the window itself; the rebuilt content is in place by then.
    const bool lost = !now || now == &window_;
    if (lost && old && window_.isAncestorOf(old) && !focusName_.isEmpty()) {
        QTimer::singleShot(0, &window_, [this] { restoreFocus(); });
    }
}

void ContentPlaceKeeper::restoreFocus() {
    if (!window_.isVisible() || focusName_.isEmpty()) return;
    QWidget* focus = window_.focusWidget();
    if (focus && focus != &window_) return;
    for (QWidget* candidate : window_.findChildren<QWidget*>(focusName_)) {
        if (candidate->isVisible() && (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

void ContentPlaceKeeper::contentChanged() {
    auto* area = window_.findChild<QAbstractScrollArea*>();
    if (area != area_) follow(area);
}

// The new part's range grows as its content is laid out; each step scrolls it
// as near to the old offset as it allows. Only the user's own scrolling moves
// the offset kept.
void ContentPlaceKeeper::follow(QAbstractScrollArea* area) {
    area_ = area;
    if (!area) return;
    QScrollBar* bar = area->verticalScrollBar();
    const auto restore = [this, bar] {
        restoring_ = true;
        bar->setValue(offset_);
        restoring_ = false;
    };
    QObject::connect(bar, &QScrollBar::rangeChanged, bar, restore);
    QObject::connect(bar, &QScrollBar::valueChanged, bar, [this](int value) {
        if (!restoring_) offset_ = value;
    });
    restore();
}

}  // namespace kelvora
