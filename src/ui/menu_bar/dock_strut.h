#pragma once

#include <QRect>

class QWindow;

namespace kelvora {

// Asks the window manager to treat a top-level window as a dock that holds a
// strip along the top of the screen (window type dock, a partial strut), so
// that maximised windows leave the strip free. The window must exist
// natively; the type counts only when set before the window is first shown.
// Does nothing off X11, and nothing happens where the window manager ignores
// struts.
void reserveTopStrip(QWindow& window, const QRect& strip);

}  // namespace kelvora
