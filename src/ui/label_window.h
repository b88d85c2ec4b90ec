#pragma once

#include <QRect>
#include <QString>
#include <QWidget>

namespace kelvora {

// Stands in for the menu-bar item where the desktop has no tray at all: a
// small borderless label that stays on top at the top-right corner of the
// primary screen. Its digits are all of one width, so a changing figure
// leaves its width alone.
class LabelWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int textSize = 13;
    static constexpr int padding = 8;
    static constexpr int height = 24;

    explicit LabelWindow(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);

    QSize sizeHint() const override;

signals:
    // Clicked; anchor is the label's place on screen.
    void activated(QRect anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void placeAtTopRight();

    QString text_;
};

}  // namespace kelvora
