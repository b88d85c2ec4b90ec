#include "ui/popover/name_label.h"

#include <algorithm>

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace kelvora {

namespace {

// The height of a plain label showing text in the font (an empty one is lower).
int labelHeight(const QString& text, const QFont& font) {
    QLabel label(text);
    label.setFont(font);
    return label.sizeHint().height();
}

}  // namespace

const NameLayouts::Layout& NameLayouts::of(const QString& name, const QWidget& label, int lineHeight) {
    if (label.font() != font_ || lineHeight != lineHeight_) {
        font_ = label.font();
        lineHeight_ = lineHeight;
        layouts_.clear();
    }
    if (const auto found = layouts_.constFind(name); found != layouts_.cend()) return *found;
    if (layouts_.size() >= most) layouts_.clear();
    Layout layout;
    const QFontMetrics metrics(font_);
    layout.shown = metrics.elidedText(name, Qt::ElideRight, width_);
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.setText(layout.shown);
    layout.text.prepare(QTransform(), font_);
    layout.height = lineHeight;
    // Measuring every name would lay it out once more: only one that the
    // font cannot draw whole is measured.
    const QList<uint> characters = layout.shown.toUcs4();
    if (!std::all_of(characters.begin(), characters.end(), [&](uint c) { return metrics.inFontUcs4(c); }))
        layout.height = labelHeight(layout.shown, font_);
    return *layouts_.emplace(name, std::move(layout));
}

NameLabel::NameLabel(std::shared_ptr<NameLayouts> layouts, QWidget* parent)
    : QLabel(parent), layouts_(std::move(layouts)) {
    fitFont();
}

void NameLabel::setName(const QString& name) {
    name_ = name;
    const NameLayouts::Layout& layout = layouts_->of(name, *this, lineHeight_);
    shown_ = layout.text;
    setFixedSize(layouts_->width(), layout.height);
    setToolTip(name);
    setText(layout.shown);  // for whoever reads the label, a screen reader or a test
}

void NameLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fitFont();
}

void NameLabel::fitFont() {
    lineHeight_ = labelHeight(QStringLiteral("x"), font());
    setName(name_);
}

// Drawn where a plain label draws its line of text: at the left, centred in
// its height. A name written right to left is drawn by the plain label,
// which puts it at the right, where such a line begins.
void NameLabel::paintEvent(QPaintEvent* event) {
    if (text().isRightToLeft()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(isEnabled() ? palette().currentColorGroup() : QPalette::Disabled, foregroundRole()));
    const QRectF bounds = contentsRect();
    painter.drawStaticText(QPointF(bounds.left(), bounds.top() + (bounds.height() - shown_.size().height()) / 2),
                           shown_);
}

}  // namespace kelvora
