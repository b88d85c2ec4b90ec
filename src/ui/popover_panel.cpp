#include "ui/popover_panel.h"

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
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverPanel::setContent(QWidget* content) {
    delete content_.data();
    content_ = content;
    if (content_) layout()->addWidget(content_);
}

QPoint PopoverPanel::placement(const QRect& anchor, const QSize& size, const QRect& available) {
    int x = anchor.x() + anchor.width() / 2 - size.width() / 2;
    int y = anchor.bottom() + 1 + gap;
    if (y + size.height() > available.bottom() + 1 && anchor.top() - gap - size.height() >= available.top()) {
        y = anchor.top() - gap - size.height();  // an item at the bottom of the screen opens upwards
    }
    x = std::clamp(x, available.left(), std::max(available.left(), available.right() + 1 - size.width()));
    y = std::max(y, available.top());
    return {x, y};
}

void PopoverPanel::place() {
    const QScreen* screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(QPoint(), size());
    move(placement(anchor_, size(), available));
}

void PopoverPanel::openBelow(const QRect& anchor) {
    anchor_ = anchor;
    adjustSize();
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
    return QWidget::event(event);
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
