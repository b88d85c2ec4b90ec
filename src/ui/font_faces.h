#pragma once

namespace kelvora {

// Lets go of every font face Qt keeps loaded, with the glyphs drawn from it.
// A face for Japanese text holds about a megabyte, and Qt keeps what it has
// loaded until it holds four. A window still showing text loads its face
// again at its next repaint.
void dropLoadedFontFaces();

}  // namespace kelvora
