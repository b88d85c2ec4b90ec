#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include "ui/popover/content_place_keeper.h"

namespace kelvora {

// The window-style panel that drops down below the menu-bar item and holds
// the popover. It is as high as its content, but never higher than the screen
// leaves room for: then the content's scrolling part gives way. It closes when
// it loses focus, the user clicks elsewhere or presses Escape.
class PopoverPanel : public QWidget {
    Q_OBJECT

public:
    explicit PopoverPanel(QWidget* parent = nullptr);

    // Takes ownership; the old content is deleted.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Opens below the anchor, or closes when open. A click on the item that
    // closed the panel on its way does not open it again at once.
    void toggle(const QRect& anchor);
    void openBelow(const QRect& anchor);

    // Where the panel of this size goes for an anchor on that screen area.
    static QPoint placement(const QRect& anchor, const QSize& size, const QRect& available);
    // The most height the panel may take for that anchor: the room below the
    // item or above it, whichever is larger, never more than the area, and the
    // whole area when the anchor leaves no room on either side.
    static int heightLimit(const QRect& anchor, const QRect& available);

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRect availableArea() const;
    void fit();
    void place();

    QPointer<QWidget> content_;
    QRect anchor_;
    QElapsedTimer sinceClosed_;
    ContentPlaceKeeper placeKeeper_{*this};
};

}  // namespace kelvora
