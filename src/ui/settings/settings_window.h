#pragma once

#include <QObject>
#include <QPointer>

namespace kelvora {

class LinkState;
class SettingsView;
class SystemStore;

// The one settings window. Made when first opened, never at
// start, and never restored: it opens inside the free area of the screen
// under the pointer, and the user may resize it. Opening it again brings the
// open one forward.
// Closing it discards the window and its view and nothing else: the app,
// its menu-bar item and the sampling go on. The store and the link must
// outlive it.
class SettingsWindow : public QObject {
    Q_OBJECT

public:
    static constexpr const char* identifier = "settings";

    SettingsWindow(SystemStore& store, const LinkState& link, QObject* parent = nullptr);
    ~SettingsWindow() override;

    // Shows the window, making it when there is none, and raises and activates it.
    void open();
    // The open window, null while there is none.
    SettingsView* window() const;

private:
    SystemStore& store_;
    const LinkState& link_;
    QPointer<SettingsView> window_;
};

}  // namespace kelvora
