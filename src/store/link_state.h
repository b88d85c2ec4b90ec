#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "model/time_point.h"

namespace kelvora {

// The phone link's state as the views show it. Lives on the main thread; each
// signal fires there, only when its value changed.
class LinkState : public QObject {
    Q_OBJECT

public:
    enum class Account { unknown, available, signedOut, restricted, unavailable };

    explicit LinkState(QObject* parent = nullptr);

    virtual Account account() const = 0;
    virtual const std::optional<TimePoint>& lastUpload() const = 0;
    virtual bool viewerActive() const = 0;
    virtual const std::optional<std::string>& lastError() const = 0;
    // Where a phone on this network may connect ("address:port" each) while
    // the LAN server listens; empty otherwise.
    virtual const std::vector<std::string>& lanEndpoints() const = 0;
    // The link's state in words, for the settings window; follows the values above.
    virtual std::string statusText() const = 0;

signals:
    void accountChanged();
    void lastUploadChanged();
    void viewerActiveChanged();
    void lastErrorChanged();
    void lanEndpointsChanged();
};

}  // namespace kelvora
