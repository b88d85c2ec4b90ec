#pragma once

#include <QObject>
#include <QSocketNotifier>

namespace kelvora::platform {

// Says when the real-time clock was set and when the machine resumed from
// sleep: the kernel cancels a real-time timerfd armed with
// TFD_TIMER_CANCEL_ON_SET in both cases (it treats a resume as a clock set).
// It costs no wake-up while neither happens.
class ClockChangeWatch final : public QObject {
    Q_OBJECT

public:
    explicit ClockChangeWatch(QObject* parent = nullptr);
    ~ClockChangeWatch() override;

signals:
    void changed();

private:
    bool arm();
    void onReadable();

    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kelvora::platform
