/*
 * Tracks whether some window owns the X screen's tray selection, and signals when that changes.
 * The constructor finds the screen, listens on its root window, joins the application's native
 * event filters and makes a first lookup. From then on the filter only spots events that may mean
 * a new owner and queues another lookup, which asks the server afresh. Without an X11 connection
 * the constructor stops before any of this.
 */
#include "ui/menu_bar/tray_manager_watch.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QGuiApplication>
#include <xcb/xcb.h>

namespace kelvora {

namespace {

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const QByteArray& name) {
    // The 0 has the server create the atom if no client has used the name yet, so later
    // comparisons work even when no tray has run so far.
    const auto cookie = xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return result;
}

}  // namespace

TrayManagerWatch::TrayManagerWatch(QObject* parent) : QObject(parent) {
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    // The tray of the screen the display names, as the toolkit's tray icon uses.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A return of 0 means the display name could not be parsed; the first screen is then taken.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    free(host);
    xcb_screen_iterator_t roots = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen && roots.rem > 0; ++i) xcb_screen_next(&roots);
    // A screen number past the last root ends here with root_ still 0, which tells the destructor
    // that no filter was installed.
    if (roots.rem == 0) return;
    root_ = roots.data->root;
    selection_ = atom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen));
    managerAtom_ = atom(connection, "MANAGER");
    // The announcement goes to the root window's structure listeners.
    watchWindow(root_);
    QCoreApplication::instance()->installNativeEventFilter(this);
    locateManager();
}

TrayManagerWatch::~TrayManagerWatch() {
    if (root_ != 0 && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

// Adds structure events of the window to what this client already selects on it.
void TrayManagerWatch::watchWindow(uint32_t window) {
    xcb_connection_t* connection = x11Connection();
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes) return;  // gone already
    // Setting the event mask replaces this client's whole selection on the window, so the bits
    // already chosen must be carried over.
    const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    free(attributes);
    // The window may end in between: that error is expected, not the toolkit's to report.
    free(xcb_request_check(connection,
                           xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask)));
}

void TrayManagerWatch::locateManager() {
    xcb_connection_t* connection = x11Connection();
    const bool before = trayPresent();
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection_), nullptr);
    manager_ = owner ? owner->owner : 0;
    free(owner);
    if (manager_ != 0) watchWindow(manager_);
    // One manager replacing another emits nothing, as presence stays the same. The constructor's
    // own lookup runs before anyone can connect, so a creator has to read trayPresent() once.
    if (trayPresent() != before) emit changed();
}

bool TrayManagerWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool relocate = false;
    // The top bit marks events sent by another client, as the MANAGER message is: 161 & 0x7f gives
    // 33, XCB_CLIENT_MESSAGE.
    switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* client = reinterpret_cast<const xcb_client_message_event_t*>(event);
            relocate = client->format == 32 && client->type == managerAtom_ && client->data.data32[1] == selection_;
            break;
        }
        case XCB_DESTROY_NOTIFY:
            relocate = manager_ != 0 && reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == manager_;
            break;
        default: break;
    }
    // After the toolkit's own tray tracking has taken the event in.
    if (relocate) QMetaObject::invokeMethod(this, &TrayManagerWatch::locateManager, Qt::QueuedConnection);
    return false;
}

}  // namespace kelvora
