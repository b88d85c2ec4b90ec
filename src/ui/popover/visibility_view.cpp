/*
 * Watches the window above a widget and reports through a callback whether it is shown and
 * exposed. Event filters on the ancestors and on the window's native handle drive it: a change of
 * parent leads to hierarchyChanged, which calls observe when the window is another one, while
 * hiding, activation and exposure lead to changed.
 */
#include "ui/popover/visibility_view.h"

#include <QEvent>

namespace kelvora {

VisibilityView::VisibilityView(OnChange onChange, QWidget* parent) : QWidget(parent), onChange_(std::move(onChange)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Follows a parent given to the constructor. With a callback set, the first report can
    // therefore come during construction.
    hierarchyChanged();
}

bool VisibilityView::windowVisible() const {
    return window_ && window_->isVisible() && handle_ && handle_->isExposed();
}

bool VisibilityView::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange) hierarchyChanged();
    return QWidget::event(event);
}

bool VisibilityView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ParentChange: hierarchyChanged(); break;
        case QEvent::Resize:
            if (watched == parentWidget()) resize(parentWidget()->size());
            break;
        case QEvent::WinIdChange:
        case QEvent::Show:
            // A window may have no native handle before it is first shown, and may get another
            // later. Without this second look its Expose events would be missed.
            if (watched == window_) attachHandle();
            break;
        case QEvent::Hide:
        case QEvent::WindowActivate:
            if (watched == window_) changed();
            break;
        case QEvent::Expose:
            if (watched == handle_) changed();
            break;
        default: break;
    }
    // False lets the event go on to its target; this filter only watches.
    return false;
}

void VisibilityView::hierarchyChanged() {
    for (const auto& ancestor : ancestors_) {
        // Former ancestors must stop reporting here once the view has moved. Those already
        // destroyed read as null.
        if (ancestor) ancestor->removeEventFilter(this);
    }
    ancestors_.clear();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        ancestors_.emplace_back(w);
    }
    if (parentWidget()) {
        resize(parentWidget()->size());
        lower();
    }
    // Without a parent, window() would return the view itself, so that case counts as being in no
    // window.
    QWidget* now = parentWidget() ? window() : nullptr;
    if (now != window_) observe(now);
}

void VisibilityView::observe(QWidget* window) {
    if (handle_) handle_->removeEventFilter(this);
    handle_ = nullptr;
    // The window's widget itself is among the ancestors, whose filters stay.
    window_ = window;
    if (!window_) return;
    attachHandle();
    changed();
}

void VisibilityView::attachHandle() {
    QWindow* handle = window_ ? window_->windowHandle() : nullptr;
    // show and id changes often find the same handle, whose filter is already in place.
    if (handle == handle_) return;
    if (handle_) handle_->removeEventFilter(this);
    handle_ = handle;
    if (handle_) handle_->installEventFilter(this);
}

void VisibilityView::changed() {
    if (onChange_) onChange_(windowVisible());
}

}  // namespace kelvora
