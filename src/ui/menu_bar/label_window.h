#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace kelvora {

// Stands in for the menu-bar item where the desktop has no tray at all: a
// small borderless label that stays on top at the top-right corner of the
// primary screen. It is a dock that reserves its strip, so that maximised
// windows (and their title-bar buttons) stay below it where the window
// manager honours struts. Its digits are all of one width, so a changing
// figure leaves its width alone.
class LabelWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int textSize = 13;
    static constexpr int padding = 8;
    static constexpr int height = 24;

    explicit LabelWindow(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    // Draws the text in the theme's warning colour: a figure in it has an alert.
    bool warning() const { return warning_; }
    void setWarning(bool warning);

    QSize sizeHint() const override;

signals:
    // Clicked; anchor is the label's place on screen.
    void activated(QRect anchor);
    // Right-clicked at that screen position.
    void menuRequested(QPoint at);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeAtTopRight();
    void reserveStrip();

    QString text_;
    bool warning_ = false;
};

}  // namespace kelvora
