/*
 * Finds out whether a display can be reached by connecting to it. The constructor reads the
 * platform choice and runs the matching probe, or X first and then Wayland when there is no
 * choice. The Wayland socket is closed at once, the X connection only by the destructor.
 */
#include "platform/linux/desktop/window_system.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <xcb/xcb.h>

namespace kelvora::platform {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The first platform of QT_QPA_PLATFORM ("xcb;offscreen"), without its options ("vnc:size=800x600").
std::string chosenPlatform() {
    const std::string chosen = environment("QT_QPA_PLATFORM");
    return chosen.substr(0, chosen.find_first_of(";:"));
}

bool waylandReachable() {
    std::string socketPath = environment("WAYLAND_DISPLAY");
    if (socketPath.empty()) return false;
    // A bare name is looked up in the runtime folder: wayland-0 with /run/user/1000 gives
    // /run/user/1000/wayland-0.
    if (socketPath.front() != '/') {
        const std::string runtime = environment("XDG_RUNTIME_DIR");
        if (runtime.empty()) return false;
        socketPath = runtime + "/" + socketPath;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing NUL must fit too, so a path exactly as long as sun_path is already refused.
    if (socketPath.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool reached = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return reached;
}

}  // namespace

WindowSystemCheck::WindowSystemCheck() {
    const std::string platform = chosenPlatform();
    if (platform.empty())
        reachable_ = xDisplayReachable() || waylandReachable();
    else if (platform == "xcb")
        reachable_ = xDisplayReachable();
    else if (platform.starts_with("wayland"))
        reachable_ = waylandReachable();
    else
        reachable_ = true;
}

WindowSystemCheck::~WindowSystemCheck() {
    if (x_) xcb_disconnect(x_);
}

bool WindowSystemCheck::xDisplayReachable() {
    const std::string display = environment("DISPLAY");
    if (display.empty()) return false;
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the destructor disconnects in both cases.
    x_ = xcb_connect(display.c_str(), nullptr);
    return xcb_connection_has_error(x_) == 0;
}

}  // namespace kelvora::platform
