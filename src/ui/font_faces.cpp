#include "ui/font_faces.h"

#include <QtGui/private/qfont_p.h>

namespace kelvora {

// Qt offers no public call for this; its own font database does the same
// when the fonts on the system change.
void dropLoadedFontFaces() { QFontCache::instance()->clear(); }

}  // namespace kelvora
