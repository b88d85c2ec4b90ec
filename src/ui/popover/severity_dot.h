#pragma once

#include <QColor>
#include <QWidget>

#include "ui/popover/severity.h"
#include "ui/theme.h"

namespace kelvora {

// A filled circle marking a warning (yellow) or critical (red) value.
class SeverityDot : public QWidget {
    Q_OBJECT

public:
    SeverityDot(QColor color, int size, QWidget* parent = nullptr);

    const QColor& color() const { return color_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// The dot for a severity, size × size points; nullptr (no room taken) for
// normal or absent.
SeverityDot* severityDot(Severity severity, int size, const Theme& theme);

}  // namespace kelvora
