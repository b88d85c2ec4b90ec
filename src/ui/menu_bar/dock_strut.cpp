/*
 * Marks a native X11 window as a dock and publishes the screen strip it occupies as window
 * properties, resolving each property name to an atom by a blocking round trip to the X server.
 */
#include "ui/menu_bar/dock_strut.h"

#include <array>
#include <cstdint>

#include <QGuiApplication>
#include <QWindow>
#include <xcb/xcb.h>

namespace kelvora {

namespace {

// Creates the atom if the server lacks it (the 0 argument); a failed request gives XCB_ATOM_NONE.
// The reply is malloc'ed by xcb, so it is freed here.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return result;
}

void setCardinals(xcb_connection_t* connection, xcb_window_t window, const char* name, const uint32_t* values,
                  uint32_t count) {
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(connection, name), XCB_ATOM_CARDINAL, 32, count,
                        values);
}

}  // namespace

void reserveTopStrip(QWindow& window, const QRect& strip) {
    // The offscreen platform answers for X11 too, without a connection.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    // The handle is checked first because winId() would itself create a native window.
    if (!connection || !window.handle()) return;
    const auto id = xcb_window_t(window.winId());
    const qreal ratio = window.devicePixelRatio();

    const xcb_atom_t dock = atom(connection, "_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, atom(connection, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                        32, 1, &dock);

    // Struts count from the edge of the whole X screen, in device pixels.
    const auto top = uint32_t(qRound((strip.bottom() + 1) * ratio));
    const auto left = uint32_t(qRound(strip.left() * ratio));
    // The end is inclusive: a strip 1920 wide from x 0 at ratio 1.5 gives 2880 - 1 = 2879.
    const auto right = uint32_t(qRound((strip.right() + 1) * ratio)) - 1;
    // Order: left, right, top, bottom widths, then a start and end for each edge; the top's pair
    // sits at indices 8 and 9.
    const std::array<uint32_t, 12> partial{0, 0, top, 0, 0, 0, 0, 0, left, right, 0, 0};
    setCardinals(connection, id, "_NET_WM_STRUT_PARTIAL", partial.data(), partial.size());
    // Older window managers read the plain strut only.
    setCardinals(connection, id, "_NET_WM_STRUT", partial.data(), 4);
    // xcb only queues the changes above; this sends them.
    xcb_flush(connection);
}

}  // namespace kelvora
