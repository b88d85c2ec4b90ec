#pragma once

#include <QLabel>
#include <QStaticText>

namespace kelvora {

// A label for a figure that a new sample changes in place. It keeps the size
// of its text fixed, so that a new figure as wide as the last repaints the
// label alone, where a plain label would have every layout above it worked
// out again at each sample. Its text is laid out once per figure and kept for
// every repaint, where a plain label lays it out to measure it and again at
// each repaint.
class FigureLabel final : public QLabel {
    Q_OBJECT

public:
    explicit FigureLabel(const QString& text, QWidget* parent = nullptr);

    void setFigure(const QString& text);

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QStaticText figure_;
};

}  // namespace kelvora
