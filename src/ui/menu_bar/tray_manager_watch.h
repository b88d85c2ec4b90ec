#pragma once

#include <cstdint>

#include <QAbstractNativeEventFilter>
#include <QObject>

namespace kelvora {

// Whether an XEmbed tray runs on the X screen, followed as it comes and goes:
// a tray manager that starts announces itself to the root window (a MANAGER
// message for the screen's tray selection), and the one that holds the
// selection is watched for its window's end. No X11 connection (the offscreen
// platform, Wayland): never a tray.
class TrayManagerWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit TrayManagerWatch(QObject* parent = nullptr);
    ~TrayManagerWatch() override;

    bool trayPresent() const { return manager_ != 0; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    // A tray manager appeared or went away. Sent after the X event that told,
    // once the toolkit has seen that event too.
    void changed();

private:
    void locateManager();
    void watchWindow(uint32_t window);

    uint32_t root_ = 0;
    uint32_t selection_ = 0;
    uint32_t managerAtom_ = 0;
    uint32_t manager_ = 0;
};

}  // namespace kelvora
