/*
 * Builds a titled block of form rows and paints the rounded plate behind them. Added widgets
 * become children of the plate and are stacked by its layout; painting walks the same children, so
 * a hidden row loses its hairline too. Labelled controls and text values both go through the
 * private addRow overload, while wide widgets go straight onto the plate.
 */
#include "ui/settings/form_section.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "ui/text_style.h"

namespace kelvora {

namespace {

constexpr int bodyPixels = 13;
constexpr int captionPixels = 11;
constexpr int rowHeight = 30;
constexpr int plateRadius = 8;
constexpr int plateInset = 10;

// The plate behind the rows, lighter than the window in both appearances.
class Plate : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor window = palette().color(QPalette::Window);
        // Lightness runs from 0 to 255, so below 128 counts as a dark window.
        const bool dark = window.lightness() < 128;
        p.setPen(QPen(dark ? QColor(255, 255, 255, 20) : QColor(0, 0, 0, 20), 1));
        p.setBrush(dark ? window.lighter(135) : QColor(255, 255, 255));
        // Half a pixel in on each side puts the one-pixel outline wholly inside the widget; on the
        // bare edge half of it would be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), plateRadius, plateRadius);

        // Hairlines between the rows that are shown.
        p.setPen(QPen(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26), 1));
        QWidget* previous = nullptr;
        for (QObject* child : children()) {
            auto* row = qobject_cast<QWidget*>(child);
            // The plate's layout is among its children too and fails the cast. isVisibleTo asks
            // whether the row would show along with the plate.
            if (!row || !row->isVisibleTo(this)) continue;
            if (previous) {
                // The middle of the gap, where bottom() is a row's last pixel. With one row ending
                // at 33 and the next starting at 35, y is 34.5, the centre of pixel row 34, so the
                // line stays sharp.
                const qreal y = (previous->geometry().bottom() + row->geometry().top()) / 2.0 + 0.5;
                p.drawLine(QPointF(plateInset, y), QPointF(width() - plateInset, y));
            }
            previous = row;
        }
    }
};

QLabel* captionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(FormSection::captionFont());
    label->setTextFormat(Qt::PlainText);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace

QFont FormSection::bodyFont() { return systemFont(bodyPixels); }

QFont FormSection::captionFont() { return systemFont(captionPixels); }

// plate_ must be initialised before rows_, whose layout is installed on it; the order of the
// members in the class ensures that.
FormSection::FormSection(const QString& header, const QString& footer, QWidget* parent)
    : QWidget(parent), plate_(new Plate(this)), rows_(new QVBoxLayout(plate_)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    QLabel* title = captionLabel(header, this);
    title->setObjectName("header");
    title->setContentsMargins(plateInset, 0, 0, 0);
    column->addWidget(title);

    rows_->setContentsMargins(plateInset, 4, plateInset, 4);
    rows_->setSpacing(1);
    column->addWidget(plate_);

    if (!footer.isEmpty()) {
        QLabel* note = captionLabel(footer, this);
        note->setObjectName("footer");
        note->setWordWrap(true);
        note->setContentsMargins(plateInset, 0, plateInset, 0);
        column->addWidget(note);
    }
}

QWidget* FormSection::addRow(const QString& label, QWidget* control) { return addRow(label, control, false); }

QWidget* FormSection::addRow(const QString& label, QWidget* control, bool stretchControl) {
    auto* row = new QWidget(plate_);
    row->setObjectName(label);
    row->setMinimumHeight(rowHeight);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* name = new QLabel(label, row);
    name->setObjectName("label");
    name->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    name->setFont(bodyFont());
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name);
    // The row takes ownership of the control, so callers may pass one without a parent.
    control->setParent(row);
    if (stretchControl) {
        line->addWidget(control, 1);
    } else {
        line->addStretch(1);
        line->addWidget(control, 0, Qt::AlignVCenter);
    }
    rows_->addWidget(row);
    return row;
}

QLabel* FormSection::addValueRow(const QString& label, const QString& value) {
    // Created without a parent; addRow places it in the row, so the returned label's
    // parentWidget() is the row to hide.
    auto* text = new QLabel(value);
    text->setObjectName("value");
    text->setFont(bodyFont());
    text->setTextFormat(Qt::PlainText);
    text->setForegroundRole(QPalette::PlaceholderText);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long value (a chip's full name) wraps within the row instead of
    // widening the form past the window.
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addRow(label, text, true);
    return text;
}

// Gets no name, label or minimum height, but as a direct child of the plate it is set apart by
// hairlines like a row.
void FormSection::addWide(QWidget* widget) {
    widget->setParent(plate_);
    rows_->addWidget(widget);
}

}  // namespace kelvora
