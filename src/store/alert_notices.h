#pragma once

#include <QObject>

#include "platform/desktop_notifier.h"

namespace kelvora {

class SystemStore;

// Puts each alert the store fires on the desktop, in the unit the settings
// show: one notice per rule, a later one of the rule replacing the earlier.
// Both must outlive it. Main thread only.
class AlertNotices : public QObject {
    Q_OBJECT

public:
    AlertNotices(SystemStore& store, platform::DesktopNotifier& notifier, QObject* parent = nullptr);
};

}  // namespace kelvora
