/*
 * Forwards the alerts a store reports as fired to the desktop notifier, one message each.
 */
#include "store/alert_notices.h"

#include "store/alert_message.h"
#include "store/app_settings.h"
#include "store/system_store.h"

namespace kelvora {

AlertNotices::AlertNotices(SystemStore& store, platform::DesktopNotifier& notifier, QObject* parent) : QObject(parent) {
    // Passing this as context ends the connection when this object is destroyed. The unit is
    // looked up for each alert, so a changed setting applies from the next notice.
    connect(&store, &SystemStore::alertsFired, this, [&store, &notifier](const std::vector<Alert>& fired) {
        for (const Alert& alert : fired) {
            const AlertMessage message = alertMessage(alert, store.settings().unit());
            notifier.show({toString(alert.rule), message.summary, message.body, message.critical});
        }
    });
}

}  // namespace kelvora
