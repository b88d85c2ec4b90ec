#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "link/cloud/cloud_account.h"
#include "platform/notification_source.h"
#include "platform/serial_executor.h"

namespace kelvora {

namespace platform {
class Scheduler;
}

// The signed-in account as the cloud's threads use it: read from the
// preferences and the credential store on a thread of its own, never on the
// main thread, which also derives its key and server password once per read
// (the account password is wiped there), and kept until it may have changed: when the stored account
// changes, when a login with it was refused (a new password may be kept under
// the same account), and every retrySpacing while the credential store could
// not be read. Its notification arrives on the main thread each time what it
// reads differs from what it held. Made with std::make_shared.
class CloudAccountCache final : public platform::NotificationSource,
                                public std::enable_shared_from_this<CloudAccountCache> {
public:
    // Reads the account from where it is kept; may block, never on the main thread.
    using Reader = std::function<CloudAccount::Read()>;

    static constexpr std::chrono::seconds retrySpacing{10};
    // How long a caller waits for the first read before taking the account as unavailable.
    static constexpr std::chrono::seconds firstReadWait{15};

    CloudAccountCache(Reader read, platform::Scheduler& scheduler);

    // Starts the first read, and reads again whenever storedChanged tells.
    void start(platform::NotificationSource& storedChanged);

    // The account as last read, once the first read is in; for the cloud's
    // threads (the main thread never waits on it).
    CloudAccount::Read current();
    // Reads again; from any thread.
    void refresh();

    void observe(std::function<void()> handler) override;

private:
    void readNow();
    void retryLater();

    Reader read_;
    platform::Scheduler& scheduler_;
    std::mutex mutex_;
    std::condition_variable firstRead_;
    bool haveRead_ = false;
    bool readQueued_ = false;
    CloudAccount::Read held_;
    std::vector<std::function<void()>> observers_;  // main thread only
    platform::SerialExecutor reader_;               // last: joined before the rest goes
};

}  // namespace kelvora
