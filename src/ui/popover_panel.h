#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QWidget>

namespace kelvora {

// The window-style panel that drops down below the menu-bar item and holds
// the popover. It closes when it loses focus or the user clicks elsewhere.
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

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    QPointer<QWidget> content_;
    QRect anchor_;
    QElapsedTimer sinceClosed_;
};

}  // namespace kelvora
