/*
 * Turns PostgreSQL notifications into registered, failed and received callbacks on the main
 * thread. Registering starts a Listener on its own thread, which connects, listens and, after a
 * failure, pauses and tries again until stopped. The channel owns the handlers and the Listener
 * has only a weak reference, so dropping them silences a listener even while its thread is still
 * finishing. Notifications sent by a server process in OwnCloudSessions are passed over.
 */
#include "link/postgres_push_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/main_thread.h"

namespace kelvora {

using Clock = std::chrono::steady_clock;

// One registration's thread and what it shares with the main thread: the
// flag and descriptor that stop it. The thread holds it, so it outlives the
// channel if the thread is still finishing a connection attempt.
class PostgresPushChannel::Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(CloudAccount::Read account, std::shared_ptr<const OwnCloudSessions> ownSessions,
             std::weak_ptr<Handlers> handlers, std::chrono::milliseconds timeout, std::chrono::milliseconds retryDelay)
        : account_(std::move(account)),
          ownSessions_(std::move(ownSessions)),
          handlers_(std::move(handlers)),
          timeout_(timeout),
          retryDelay_(retryDelay) {}
    ~Listener() {
        // The running thread shares ownership of the Listener, so the descriptor stays open until
        // both the thread and the channel have let go.
        if (wake_ >= 0) ::close(wake_);
    }

    void start() {
        // Detached: stopping never waits for a connection attempt on the main thread.
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    void stop() {
        // Set before the write, so that a thread woken through wake_ already finds the flag.
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

private:
    enum class Event { registered, failed, received };

    void post(Event event) {
        // The handlers are looked up when the event is delivered, not when it is posted: one still
        // queued at unregistration finds none and is dropped.
        platform::postToMainThread([handlers = handlers_, event] {
            const auto current = handlers.lock();
            if (!current) return;
            const auto& handler = event == Event::registered ? current->registered
                                  : event == Event::failed   ? current->failedToRegister
                                                             : current->received;
            if (handler) handler();
        });
    }

    // If the first three attempts fail and the fourth succeeds, the handlers get failed once, then
    // registered. Losing that connection later gives failed again, because listening was true.
    void run() {
        bool listening = false;
        bool reportedFailure = false;
        while (!stopping_) {
            try {
                // Having no account takes the same path as a failed connection. The account was
                // read once, at registration, so a changed one is picked up only by registering
                // again.
                if (account_.outcome != CloudAccount::Read::Outcome::found)
                    throw platform::DatabaseFailure(platform::DatabaseFailure::Kind::other, "", "no account");
                // One deadline covers connecting, asking for the channel name and listening
                // together.
                const auto deadline = Clock::now() + timeout_;
                const auto connection = platform::connectToDatabase(account_.account, deadline);
                const auto channel =
                    connection->query("SELECT kelvora.notification_channel(current_user)", {}, deadline);
                connection->listen(channel.at(0).at(0).value_or(""), deadline);
                listening = true;
                reportedFailure = false;
                post(Event::registered);
                // Each notification from a foreign process posts its own event: if the cloud's
                // connection is process 4211, a batch from 4211, 4300 and 4300 posts received
                // twice.
                while (!stopping_) {
                    for (const auto& notification :
                         connection->awaitNotifications(wake_, Clock::now() + std::chrono::hours(1)))
                        if (!ownSessions_->includes(notification.senderProcess)) post(Event::received);
                }
            } catch (const std::exception&) {
                // Reported once per outage: a failure to register, or the loss of a channel that listened.
                if (!stopping_ && (listening || !reportedFailure)) post(Event::failed);
                listening = false;
                reportedFailure = true;
            }
            // The connection was local to the try block, so it is already closed during the pause.
            waitBeforeRetry();
        }
    }

    void waitBeforeRetry() {
        pollfd event{wake_, POLLIN, 0};
        // A signal starts the full delay again; a timeout or a write to wake_ ends the wait. Once
        // stopping_ is set, poll is not called at all.
        while (!stopping_ && ::poll(&event, 1, static_cast<int>(retryDelay_.count())) < 0 && errno == EINTR) {
        }
    }

    const CloudAccount::Read account_;
    const std::shared_ptr<const OwnCloudSessions> ownSessions_;
    const std::weak_ptr<Handlers> handlers_;
    const std::chrono::milliseconds timeout_;
    const std::chrono::milliseconds retryDelay_;
    std::atomic<bool> stopping_{false};
    const int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

// A null set is replaced by an empty one, so the listener can query it without a check; no sender
// is then passed over.
PostgresPushChannel::PostgresPushChannel(PostgresCloud::AccountSource account, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds retryDelay,
                                         std::shared_ptr<const OwnCloudSessions> ownSessions)
    : account_(std::move(account)),
      timeout_(timeout),
      retryDelay_(retryDelay),
      ownSessions_(ownSessions ? std::move(ownSessions) : std::make_shared<OwnCloudSessions>()) {}

PostgresPushChannel::~PostgresPushChannel() { unregisterForRemoteNotifications(); }

// The old listener is stopped first, and the handlers get a new shared object, so late events of
// the old registration cannot reach the new handlers.
void PostgresPushChannel::registerForRemoteNotifications(Handlers handlers) {
    unregisterForRemoteNotifications();
    handlers_ = std::make_shared<Handlers>(std::move(handlers));
    listener_ = std::make_shared<Listener>(account_(), ownSessions_, handlers_, timeout_, retryDelay_);
    listener_->start();
}

// Returns without waiting for the thread to end. Calling it again, or with nothing registered,
// does nothing.
void PostgresPushChannel::unregisterForRemoteNotifications() {
    handlers_.reset();
    if (listener_) listener_->stop();
    listener_.reset();
}

}  // namespace kelvora
