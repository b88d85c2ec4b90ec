#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QScreen;
class QWidget;

namespace kelvora {

// Where a window opens on a screen: at the size it wants, made smaller where
// the screen's free area (without its panels) leaves less room for it and its
// frame, never below its minimum; centred in that area. Returns the geometry
// of the window without its frame.
QRect placeWindow(QSize wanted, QSize minimum, QMargins frame, QRect available);

// Places a top-level widget on the screen by placeWindow, with its current
// size as the one it wants, and once more when it is first shown and the
// window manager has told its frame, so that frame and all lie inside.
void placeOnScreen(QWidget& window, QScreen& screen);

}  // namespace kelvora
