#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include "link/wire/mac_payload.h"
#include "tools/kelvora-phone/app/figure_texts.h"
#include "tools/kelvora-phone/cloud_watch.h"

namespace kelvora {

class PhoneAccount;

// One computer's screen: its figures from the status record at once, then
// live. While the screen is shown the app keeps the viewer record ahead of
// now, reads the payloads of the LAN link (every 2 s) and, without one, the
// record's live uploads (every 10 s); leaving the screen stops renewing.
class ComputerScreen : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(QString model READ model NOTIFY changed)
    Q_PROPERTY(QVariantList gauges READ gauges NOTIFY changed)
    Q_PROPERTY(QString menuBar READ menuBar NOTIFY changed)
    Q_PROPERTY(QVariantList history READ history NOTIFY changed)
    Q_PROPERTY(QStringList alerts READ alerts NOTIFY changed)
    Q_PROPERTY(QString source READ source NOTIFY changed)
    Q_PROPERTY(QString age READ age NOTIFY changed)

public:
    // The LAN address when the computer is not to be found by its advertised name.
    ComputerScreen(PhoneAccount& account, std::optional<CloudWatch::Address> address, QObject* parent = nullptr);
    ~ComputerScreen() override;

    bool shown() const { return watch_ != nullptr; }
    QString name() const { return name_; }
    QString model() const { return model_; }
    QVariantList gauges() const { return gauges_; }
    QString menuBar() const { return menuBar_; }
    QVariantList history() const { return history_; }
    QStringList alerts() const { return alerts_; }
    QString source() const { return source_; }
    QString age() const { return age_; }
    // The date of the snapshot shown, and how many payloads were shown.
    std::optional<TimePoint> figuresDate() const {
        return payload_ ? std::optional(payload_->snapshot.date) : std::nullopt;
    }
    long shownPayloads() const { return shownPayloads_; }

    Q_INVOKABLE void show(const QString& macID, const QString& name, const QString& model);
    Q_INVOKABLE void leave();

signals:
    void changed();

private:
    struct Watch;

    CloudWatch::Sink sinkFor(const std::shared_ptr<Watch>& watch);
    void computerGone();
    void lanPayload(const MacPayload& payload);
    void record(const std::optional<MacPayload>& payload, const std::vector<ComputerAlert>& alerts);
    void display(const MacPayload& payload);
    void tick();

    PhoneAccount& account_;
    std::optional<CloudWatch::Address> address_;
    std::shared_ptr<Watch> watch_;
    std::vector<std::shared_ptr<Watch>> leaving_;  // told to stop; joined once done, or at the end
    QString name_, model_, menuBar_, source_, age_;
    QVariantList gauges_, history_;
    QStringList alerts_;
    std::optional<MacPayload> payload_;
    std::optional<std::chrono::steady_clock::time_point> lanAt_;
    bool haveRecord_ = false;
    bool gone_ = false;  // its status record was deleted while shown
    long shownPayloads_ = 0;
    QTimer clock_;
};

}  // namespace kelvora
