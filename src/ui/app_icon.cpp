#include "ui/app_icon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// The resource is linked from a static library: only a call keeps it. The
// call declares its function, which lives outside any namespace.
static void keepAppIconResource() { Q_INIT_RESOURCE(app_icon); }

namespace kelvora {

QIcon appIcon() {
    keepAppIconResource();
    QSvgRenderer art(QStringLiteral(":/kelvora/kelvora.svg"));
    QIcon icon;
    if (!art.isValid()) return icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        art.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace kelvora
