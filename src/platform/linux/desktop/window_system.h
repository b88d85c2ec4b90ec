#pragma once

struct xcb_connection_t;

namespace kelvora::platform {

// Whether a window system the application can show itself on is there. Qt
// aborts the process when the one it picks cannot be reached, so this is asked
// before the application object is made. A platform the user chose in
// QT_QPA_PLATFORM other than xcb or wayland (offscreen, vnc, ...) is taken as
// it is; for xcb the X display in DISPLAY must accept a connection, for
// wayland the compositor's socket named by WAYLAND_DISPLAY must; with no
// choice either will do. Whether Qt has a plugin for the Wayland one is not
// checked.
//
// The X connection made to find out stays open for the life of the object:
// an X server may drop a connection made just after one was closed unused,
// so the application object is made while it is held.
class WindowSystemCheck {
public:
    WindowSystemCheck();
    ~WindowSystemCheck();
    WindowSystemCheck(const WindowSystemCheck&) = delete;
    WindowSystemCheck& operator=(const WindowSystemCheck&) = delete;

    bool reachable() const { return reachable_; }

private:
    bool xDisplayReachable();

    xcb_connection_t* x_ = nullptr;
    bool reachable_ = false;
};

}  // namespace kelvora::platform
