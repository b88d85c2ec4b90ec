/*
 * Draws a gauge: a faint ring with an icon, an arc over it whose length follows a fraction, and
 * two centred lines of text below. setValue takes new values and asks for a repaint only when the
 * look changes; it compares arcs with arcSpan, the function paintEvent draws with, so the test and
 * the picture agree. sizeHint adds up the same ring, spacing and font heights that ringRect and
 * paintEvent lay out, so a change to one of these has to be carried into the others.
 */
#include "ui/popover/ring_view.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "ui/symbol_icon.h"
#include "ui/text_style.h"

namespace kelvora {

namespace {

// A pen is centred on its path, so 3.5 of its 7 points fall outside the ring's square. Rounded up,
// that leaves 4 points above it.
constexpr qreal overhang = RingView::strokeWidth / 2;

QFont valueFont() { return font(TextStyle::callout, QFont::DemiBold); }
QFont titleFont() { return font(TextStyle::caption2); }

}  // namespace

double ringExtent(std::optional<double> fraction) {
    const double f = fraction.value_or(0);
    // std::clamp would pass NaN through, since comparisons with it are false. Infinities need no
    // such test and end at 0 or 1.
    if (std::isnan(f)) return 0;
    return std::clamp(f, 0.0, 1.0);
}

RingView::RingView(QString title, QString symbol, std::optional<double> fraction, QString text, QColor tint,
                   bool warning, const Theme& theme, QWidget* parent)
    : QWidget(parent),
      title_(std::move(title)),
      symbol_(std::move(symbol)),
      fraction_(fraction),
      text_(std::move(text)),
      tint_(tint),
      warning_(warning),
      theme_(theme) {
    setAccessibleName(title_ + " " + text_);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

int arcSpan(std::optional<double> fraction) {
    // For example, 0.5 gives 0.5 * 360 * 16 = 2880 and a full ring 5760, while 0.00005 gives
    // 0.288, which rounds to 0 and is raised to 1.
    const double extent = ringExtent(fraction);
    // A span that rounds to none still shows its round caps.
    return extent > 0 ? std::max(1, static_cast<int>(std::lround(extent * 360 * 16))) : 0;
}

void RingView::setValue(std::optional<double> fraction, QString text, QColor tint, bool warning) {
    // Memory and disk move by bytes at every sample: a fraction that draws
    // the same arc, with the same text, repaints nothing.
    const bool sameLook =
        arcSpan(fraction) == arcSpan(fraction_) && text == text_ && tint == tint_ && warning == warning_;
    // Stored even when nothing is repainted, so fraction() stays current. The arc on screen still
    // fits it, because both fractions have the same span.
    fraction_ = fraction;
    if (sameLook) return;
    tint_ = tint;
    warning_ = warning;
    if (text != text_) {
        // The title and the ring are fixed, so the text alone can change the hint. A text narrower
        // than the ring's 65 points leaves the width as it was, and the layout isn't disturbed.
        const QSize before = sizeHint();
        text_ = std::move(text);
        setAccessibleName(title_ + " " + text_);
        if (sizeHint() != before) updateGeometry();
    }
    update();
}

QRectF RingView::ringRect() const { return QRectF((width() - ringSize) / 2, std::ceil(overhang), ringSize, ringSize); }

QSize RingView::sizeHint() const {
    const QFontMetricsF value(valueFont());
    const QFontMetricsF caption(titleFont());
    const qreal width =
        std::max({ringSize + strokeWidth, value.horizontalAdvance(text_), caption.horizontalAdvance(title_)});
    const qreal height = std::ceil(overhang) + ringSize + spacing + value.height() + spacing + caption.height();
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void RingView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = ringRect();

    // The track and the icon stay while the widget keeps its size; only the
    // arc over them follows the value.
    const qreal dpr = devicePixelRatioF();
    // Size and pixel ratio are the whole key of this cache: the theme and the symbol are set in
    // the constructor and don't change. A new way to change them must also clear background_.
    if (background_.size() != size() * dpr || background_.devicePixelRatio() != dpr) {
        background_ = QImage(size() * dpr, QImage::Format_ARGB32_Premultiplied);
        // Set before painting, so that b works in widget coordinates and the same ring rectangle
        // serves both painters.
        background_.setDevicePixelRatio(dpr);
        background_.fill(Qt::transparent);
        QPainter b(&background_);
        b.setRenderHint(QPainter::Antialiasing);
        QColor track = theme_.primary;
        track.setAlphaF(track.alphaF() * trackOpacity);
        b.setPen(QPen(track, strokeWidth));
        b.drawEllipse(ring);
        drawSymbol(b, symbol_, ring.center(), symbolSize, theme_.primary);
    }
    p.drawImage(QPointF(0, 0), background_);

    if (const int span = arcSpan(fraction_)) {
        // Clockwise from 12 o'clock.
        p.setPen(QPen(tint_, strokeWidth, Qt::SolidLine, Qt::RoundCap));
        // Qt counts angles anticlockwise from 3 o'clock, so 90 degrees is the top and a negative
        // span runs clockwise: a quarter is -1440.
        p.drawArc(ring, 90 * 16, -span);
    }

    const QFontMetricsF value(valueFont());
    const QRectF valueBox(0, ring.bottom() + spacing, width(), value.height());
    p.setFont(valueFont());
    p.setPen(warning_ ? theme_.yellow : theme_.primary);
    p.drawText(valueBox, Qt::AlignHCenter | Qt::AlignTop, text_);

    const QFontMetricsF caption(titleFont());
    const QRectF titleBox(0, valueBox.bottom() + spacing, width(), caption.height());
    p.setFont(titleFont());
    p.setPen(theme_.secondary);
    p.drawText(titleBox, Qt::AlignHCenter | Qt::AlignTop, title_);
}

}  // namespace kelvora
