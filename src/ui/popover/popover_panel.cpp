#include "ui/popover/popover_panel.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace kelvora {

namespace {
constexpr int gap = 4;
constexpr int reopenGuardMs = 250;
}  // namespace

PopoverPanel::PopoverPanel(QWidget* parent) : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint) {
    setObjectName("kelvoraPopover");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The panel sizes itself (fit): its content's natural size, within the screen.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
}

void PopoverPanel::setContent(QWidget* content) {
    delete content_.data();
    content_ = content;
    if (content_) layout()->addWidget(content_);
    fit();
}

QPoint PopoverPanel::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() > available.bottom() + 1 && anchor.top() - gap - size.height() >= available.top()) {
        y = anchor.top() - gap - size.height();  // an item at the bottom of the screen opens upwards
    }
    // A click point inside a panel lies outside the area: the panel's edge bounds the popover, not the click.
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::clamp(y, available.top(), std::max(available.top(), available.bottom() + 1 - size.height()));
    return {x, y};
}

int PopoverPanel::heightLimit(const QRect& anchor, const QRect& available) {
    const int below = available.bottom() + 1 - (anchor.bottom() + 1 + gap);
    const int above = anchor.top() - gap - available.top();
    const int room = std::max(below, above);
    return room > 0 ? std::min(room, available.height()) : available.height();  // no room beside it: over it
}

QRect PopoverPanel::availableArea() const {
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect(QPoint(), size());
}

// The content's natural size, cut to the room on screen but never below what
// the content needs at the least.
void PopoverPanel::fit() {
    QLayout* stack = layout();
    stack->activate();
    const int limit = heightLimit(anchor_, availableArea());
    const QSize natural = stack->sizeHint();
    const int height = std::max(std::min(natural.height(), limit), stack->minimumSize().height());
    setFixedSize(natural.width(), height);
}

void PopoverPanel::place() { move(placement(anchor_, size(), availableArea())); }

void PopoverPanel::openBelow(const QRect& anchor) {
    anchor_ = anchor;
    placeKeeper_.forget();
    fit();
    place();
    show();
    raise();
    activateWindow();
}

void PopoverPanel::toggle(const QRect& anchor) {
    if (isVisible()) {
        hide();
        return;
    }
    if (sinceClosed_.isValid() && sinceClosed_.elapsed() < reopenGuardMs) return;
    openBelow(anchor);
}

bool PopoverPanel::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && isVisible()) hide();
    const bool handled = QWidget::event(event);
    // The content changed its size or was rebuilt.
    if (event->type() == QEvent::LayoutRequest) {
        fit();
        placeKeeper_.contentChanged();
    }
    return handled;
}

// The content may still change its height once shown (a popover brings itself
// up to date when it opens): the panel is placed again for its new size, so
// one that opens upwards keeps its lower edge above the item.
void PopoverPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (isVisible()) place();
}

void PopoverPanel::hideEvent(QHideEvent* event) {
    sinceClosed_.start();
    QWidget::hideEvent(event);
}

}  // namespace kelvora
