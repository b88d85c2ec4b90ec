#pragma once

namespace kelvora::platform {

// Whether a window system the application can show itself on is there. Qt
// aborts the process when the one it picks cannot be reached, so this is asked
// before the application object is made. A platform the user chose in
// QT_QPA_PLATFORM other than xcb or wayland (offscreen, vnc, ...) is taken as
// it is; for xcb the X display in DISPLAY must accept a connection, for
// wayland the compositor's socket named by WAYLAND_DISPLAY must; with no
// choice either will do. Whether Qt has a plugin for the Wayland one is not
// checked.
bool windowSystemReachable();

}  // namespace kelvora::platform
