/*
 * Listens for database notifications on a background thread and hands them to the main thread as
 * registered, failed and received events. Each registration makes a Listener, whose loop reads the
 * account, connects, listens until the connection is due for renewal, and after a failure pauses
 * and tries again. The channel and its thread share the Listener, while the handlers belong to the
 * channel alone and are reached through a weak pointer. Unregistering therefore silences a thread
 * at once, even if it takes longer to end.
 */
#include "link/cloud/postgres_push_channel.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "link/cloud/cloud_error_code.h"
#include "link/cloud/postgres_records.h"
#include "platform/main_thread.h"

namespace kelvora {

using Clock = std::chrono::steady_clock;

// One registration's thread and what it shares with the main thread: the
// flag and descriptor that stop it. The thread holds it, so it outlives the
// channel if the thread is still finishing a connection attempt.
class PostgresPushChannel::Listener : public std::enable_shared_from_this<Listener> {
public:
    Listener(PostgresCloud::AccountSource account, std::function<void()> loginRefused,
             std::shared_ptr<const OwnCloudSessions> ownSessions, std::weak_ptr<Handlers> handlers,
             std::chrono::milliseconds timeout, std::chrono::milliseconds retryDelay)
        : account_(std::move(account)),
          loginRefused_(std::move(loginRefused)),
          ownSessions_(std::move(ownSessions)),
          handlers_(std::move(handlers)),
          timeout_(timeout),
          retryDelay_(retryDelay) {}
    // Runs once both the channel and the thread have let go, so neither can still be using the
    // descriptor.
    ~Listener() {
        if (wake_ >= 0) ::close(wake_);
    }

    // Needs a shared_ptr to own the Listener already, so it cannot be called from the constructor.
    // The thread's copy of that pointer keeps the members alive until run returns.
    void start() {
        // Detached: stopping never waits for a connection attempt on the main thread.
        std::thread([self = shared_from_this()] { self->run(); }).detach();
    }

    void stop() {
        // The flag is set before the write, so a thread woken by the descriptor already sees it
        // and leaves its loops.
        stopping_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(wake_, &one, sizeof one);
    }

private:
    enum class Event { registered, failed, received };

    void post(Event event) {
        // The weak pointer is locked on the main thread, when the event is delivered: one queued
        // before unregistering finds nothing, nor can it reach the handlers of a later
        // registration. Holding the locked pointer lets a handler unregister while it runs.
        platform::postToMainThread([handlers = handlers_, event] {
            const auto current = handlers.lock();
            if (!current) return;
            const auto& handler = event == Event::registered ? current->registered
                                  : event == Event::failed   ? current->failedToRegister
                                                             : current->received;
            if (handler) handler();
        });
    }

    void run() {
        bool listening = false;
        bool reportedFailure = false;
        while (!stopping_) {
            // Set anew each round, so the long pause after a refused login does not carry over to
            // other failures.
            std::chrono::milliseconds pause = retryDelay_;
            try {
                // Read afresh for every connection: never one for an account the computer left.
                const CloudAccount::Read account = account_();
                // Thrown rather than returned, so a computer without an account or key stays in
                // the loop and looks again after the pause.
                if (account.outcome != CloudAccount::Read::Outcome::found || !account.key)
                    throw platform::DatabaseFailure(platform::DatabaseFailure::Kind::other, "", "no account");
                // One deadline covers everything from connecting to listening. The renewal time is
                // also taken before connecting, so a slow connection attempt does not lengthen the
                // connection's age.
                const auto deadline = Clock::now() + timeout_;
                const auto renewal = Clock::now() + PostgresCloud::maximumConnectionAge;
                const auto connection = platform::connectToDatabase(account.account, deadline);
                PostgresRecords::limitWaits(*connection, timeout_, deadline);
                const auto channel = connection->query("SELECT kelvora.notification_channel()", {}, deadline);
                connection->listen(channel.at(0).at(0).value_or(""), deadline);
                // Still true when a connection is merely renewed, so registered is posted for the
                // first success and after an outage, not at each renewal.
                if (!listening) post(Event::registered);
                listening = true;
                reportedFailure = false;
                while (!stopping_ && Clock::now() < renewal) {
                    // Those that arrived together are one push.
                    const auto arrived = connection->awaitNotifications(wake_, renewal);
                    // Two notifications of our own and one from the phone post a single received;
                    // a batch of only our own, or an empty one, posts nothing.
                    if (std::any_of(arrived.begin(), arrived.end(), [&](const auto& notification) {
                            return !ownSessions_->includes(notification.senderProcess);
                        }))
                        post(Event::received);
                }
                // Renewed at once, and quietly: a password changed on the server shows within that age.
                continue;
            } catch (const platform::DatabaseFailure& e) {
                if (CloudErrorCode::of(e) == CloudErrorCode::notAuthenticated) {
                    // The server refused this password: have it read again, and
                    // try it seldom rather than every few seconds.
                    if (loginRefused_) loginRefused_();
                    pause = PostgresCloud::maximumConnectionAge;
                }
                reportFailure(listening, reportedFailure);
            } catch (const std::exception&) {
                reportFailure(listening, reportedFailure);
            }
            waitBeforeRetry(pause);
        }
    }

    // Reported once per outage: a failure to register, or the loss of a channel that listened.
    void reportFailure(bool& listening, bool& reportedFailure) {
        // With the server down from the start, the first attempt posts failed and later ones are
        // silent. Once a connection listens both flags turn over, so its loss is posted again.
        if (!stopping_ && (listening || !reportedFailure)) post(Event::failed);
        listening = false;
        reportedFailure = true;
    }

    void waitBeforeRetry(std::chrono::milliseconds pause) {
        pollfd event{wake_, POLLIN, 0};
        const auto until = Clock::now() + pause;
        while (!stopping_) {
            // Worked out again each round, so a signal that interrupts poll does not start the
            // whole pause over.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0) return;
            const int ready = ::poll(&event, 1, static_cast<int>(left.count()));
            // The wake descriptor is never read, so after stop it stays readable and ends this
            // wait and any later one at once.
            if (ready > 0 || (ready < 0 && errno != EINTR)) return;
        }
    }

    const PostgresCloud::AccountSource account_;
    const std::function<void()> loginRefused_;
    const std::shared_ptr<const OwnCloudSessions> ownSessions_;
    const std::weak_ptr<Handlers> handlers_;
    const std::chrono::milliseconds timeout_;
    const std::chrono::milliseconds retryDelay_;
    std::atomic<bool> stopping_{false};
    const int wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
};

// Without ownSessions an empty set stands in, so the listener needs no null check and every
// notification counts as another session's.
PostgresPushChannel::PostgresPushChannel(PostgresCloud::AccountSource account, std::chrono::milliseconds timeout,
                                         std::chrono::milliseconds retryDelay,
                                         std::shared_ptr<const OwnCloudSessions> ownSessions)
    : account_(std::move(account)),
      timeout_(timeout),
      retryDelay_(retryDelay),
      ownSessions_(ownSessions ? std::move(ownSessions) : std::make_shared<OwnCloudSessions>()) {}

PostgresPushChannel::~PostgresPushChannel() { unregisterForRemoteNotifications(); }

// Copied into the Listener at registration, so a handler set later takes effect only with the next
// registration.
void PostgresPushChannel::onLoginRefused(std::function<void()> handler) { loginRefused_ = std::move(handler); }

// The earlier listener is stopped first. Its thread may still be finishing an attempt, but the
// fresh Handlers object keeps its events from the new handlers.
void PostgresPushChannel::registerForRemoteNotifications(Handlers handlers) {
    unregisterForRemoteNotifications();
    handlers_ = std::make_shared<Handlers>(std::move(handlers));
    listener_ = std::make_shared<Listener>(account_, loginRefused_, ownSessions_, handlers_, timeout_, retryDelay_);
    listener_->start();
}

void PostgresPushChannel::unregisterForRemoteNotifications() {
    // Dropping the handlers voids events already queued; releasing the listener then leaves its
    // thread as the last owner, if it still runs.
    handlers_.reset();
    if (listener_) listener_->stop();
    listener_.reset();
}

}  // namespace kelvora
