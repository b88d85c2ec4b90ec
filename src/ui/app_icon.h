#pragma once

#include <QIcon>

namespace kelvora {

// The application's icon, the one its desktop entry names, drawn from the
// packaged SVG at the sizes panels, task bars and window frames ask for.
QIcon appIcon();

}  // namespace kelvora
