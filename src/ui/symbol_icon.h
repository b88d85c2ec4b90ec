#pragma once

#include <QColor>
#include <QPointF>
#include <QString>

class QPainter;

namespace kelvora {

// Small line drawings standing in for the system symbols the gauges name:
// "cpu", "display", "memorychip" and "internaldrive". size is the em size of
// the symbol font the icon is matched to; an unknown name draws nothing.
void drawSymbol(QPainter& painter, const QString& name, QPointF centre, qreal size, const QColor& color);

bool isKnownSymbol(const QString& name);

}  // namespace kelvora
