#pragma once

#include <optional>

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include "ui/theme.h"

namespace kelvora {

// How much of the ring the arc covers: the fraction limited to 0..1; absent
// or not a number gives 0.
double ringExtent(std::optional<double> fraction);
// The arc drawn for a fraction, in sixteenths of a degree: none for an empty
// extent, at least one for any other.
int arcSpan(std::optional<double> fraction);

// One gauge: a ring with an arc for a fraction, an icon in the middle, the
// value below and a title under it. Takes ready-made texts and colours; the
// value of a figure with an active alert is drawn in the warning colour.
class RingView : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal ringSize = 58;
    static constexpr qreal strokeWidth = 7;
    static constexpr qreal trackOpacity = 0.14;
    static constexpr qreal spacing = 5;
    static constexpr qreal symbolSize = 18;

    RingView(QString title, QString symbol, std::optional<double> fraction, QString text, QColor tint, bool warning,
             const Theme& theme, QWidget* parent = nullptr);

    const QString& title() const { return title_; }
    const QString& symbol() const { return symbol_; }
    std::optional<double> fraction() const { return fraction_; }
    const QString& text() const { return text_; }
    const QColor& tint() const { return tint_; }
    bool warning() const { return warning_; }
    // Shows a new value in place; repaints only when what it draws changed.
    void setValue(std::optional<double> fraction, QString text, QColor tint, bool warning);

    // The 58-point square of the ring in widget coordinates. Half the stroke
    // lies outside it, so the widget keeps that much room above the square.
    QRectF ringRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    QString symbol_;
    std::optional<double> fraction_;
    QString text_;
    QColor tint_;
    bool warning_ = false;
    Theme theme_;
    QImage background_;  // the track and the icon at the widget's size
};

}  // namespace kelvora
