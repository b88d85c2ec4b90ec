#include "ui/settings/window_placement.h"

#include <algorithm>

#include <QEvent>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace kelvora {

namespace {

// Places the window again on its first exposure, when its frame is known, then leaves it to the user.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget& window, QScreen& screen, QSize wanted)
        : QObject(window.windowHandle()), window_(&window), screen_(&screen), wanted_(wanted) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_ && screen_ && window_->windowHandle()->isExposed()) {
            const QMargins frame = window_->windowHandle()->frameMargins();
            window_->setGeometry(placeWindow(wanted_, window_->minimumSize(), frame, screen_->availableGeometry()));
            deleteLater();
            watched->removeEventFilter(this);
        }
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPointer<QScreen> screen_;
    QSize wanted_;
};

}  // namespace

QRect placeWindow(QSize wanted, QSize minimum, QMargins frame, QRect available) {
    const QSize room = available.size().shrunkBy(frame);
    const QSize size = wanted.boundedTo(room).expandedTo(minimum);
    const QSize outer = size.grownBy(frame);
    // Centred; where even the minimum is larger than the area, its top left corner stays in view.
    const int x = available.left() + std::max(0, (available.width() - outer.width()) / 2);
    const int y = available.top() + std::max(0, (available.height() - outer.height()) / 2);
    return {QPoint(x + frame.left(), y + frame.top()), size};
}

void placeOnScreen(QWidget& window, QScreen& screen) {
    const QSize wanted = window.size();
    window.winId();  // the native window, so it can be put on the screen and watched
    window.windowHandle()->setScreen(&screen);
    window.setGeometry(placeWindow(wanted, window.minimumSize(), QMargins(), screen.availableGeometry()));
    window.windowHandle()->installEventFilter(new FirstExposure(window, screen, wanted));
}

}  // namespace kelvora
