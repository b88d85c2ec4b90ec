#pragma once

#include <memory>

#include <QObject>
#include <QString>

namespace kelvora::platform {

// The claim of being the application's one instance in the user's session.
// Whoever holds it is told when a later start asks it to show itself; the
// claim ends with the object.
class InstanceClaim : public QObject {
    Q_OBJECT

public:
    enum class Outcome {
        claimed,       // this process is the instance
        handedOver,    // another process is, and has been asked to open its popover
        holderSilent,  // another process is, but did not answer
        unguarded,     // neither a bus nor a safe runtime folder to claim it in
    };

    Outcome outcome() const { return outcome_; }

signals:
    // A later start asked; delivered on the main thread.
    void openRequested();

protected:
    Outcome outcome_ = Outcome::unguarded;
};

// Claims the instance under the bundle identifier: as a well-known name on the
// D-Bus session bus, or, where there is no bus, as a lock and a socket in
// $XDG_RUNTIME_DIR/kelvora. A later start finds it taken and asks the holder.
// Needs the application object.
std::unique_ptr<InstanceClaim> claimSessionInstance(const QString& bundleIdentifier);

}  // namespace kelvora::platform
