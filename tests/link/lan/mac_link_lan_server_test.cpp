#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

#include "build_info.h"
#include "link/lan/mac_link_lan_server.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_link_hello.h"
#include "platform/scheduler.h"
#include "platform/service_publisher.h"
#include "support/private_loopback.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Virtual time for a server on its own thread: work runs on the thread that
// scheduled it. advance() hands each piece that falls due to its thread, in
// deadline order, and returns once it has run there.
class ThreadedVirtualScheduler final : public platform::Scheduler {
public:
    std::chrono::system_clock::time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    platform::MonotonicClock::time_point monotonicNow() override {
        std::lock_guard lock(mutex_);
        return platform::MonotonicClock::time_point(now_.time_since_epoch());
    }

    platform::ScheduledWork schedule(Duration delay, Duration, std::function<void()> work) override {
        std::lock_guard lock(mutex_);
        platform::ScheduledWork handle(std::make_shared<std::atomic<bool>>(false));
        const auto due = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(delay);
        QPointer<QAbstractEventDispatcher> thread = QAbstractEventDispatcher::instance();
        queue_.emplace(std::make_pair(due, sequence_++), Entry{std::move(work), handle, thread});
        if (std::find(threads_.begin(), threads_.end(), thread) == threads_.end()) threads_.push_back(thread);
        scheduled_.notify_all();
        return handle;
    }

    void advance(Duration d) {
        std::unique_lock lock(mutex_);
        const auto target = now_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
        while (!queue_.empty() && queue_.begin()->first.first <= target) {
            auto node = queue_.extract(queue_.begin());
            now_ = std::max(now_, node.key().first);
            Entry& entry = node.mapped();
            if (entry.handle.isCancelled() || !entry.thread) continue;
            lock.unlock();  // the work reads the clock and may schedule more
            QMetaObject::invokeMethod(
                entry.thread,
                [&entry] {
                    if (!entry.handle.isCancelled()) entry.work();
                },
                Qt::BlockingQueuedConnection);
            lock.lock();
        }
        now_ = std::max(now_, target);
    }

    // Returns once every thread that scheduled work here has handled what was
    // queued to it before (a server's start, stop and broadcasts), has
    // finished the work it was doing then, and has handled what that work
    // queued in turn.
    void sync() {
        std::vector<QPointer<QAbstractEventDispatcher>> threads;
        {
            std::lock_guard lock(mutex_);
            threads = threads_;
        }
        for (int round = 0; round < 2; ++round) {
            for (const auto& thread : threads) {
                if (thread)
                    QMetaObject::invokeMethod(
                        thread, [] {}, Qt::BlockingQueuedConnection);
            }
        }
    }

    // Waits until `count` pieces of work have been scheduled in all.
    bool waitScheduled(uint64_t count) {
        std::unique_lock lock(mutex_);
        return scheduled_.wait_for(lock, 5s, [&] { return sequence_ >= count; });
    }

private:
    struct Entry {
        std::function<void()> work;
        platform::ScheduledWork handle;
        QPointer<QAbstractEventDispatcher> thread;
    };

    std::mutex mutex_;
    std::condition_variable scheduled_;
    std::chrono::system_clock::time_point now_{std::chrono::seconds(1'700'000'000)};
    uint64_t sequence_ = 0;
    std::map<std::pair<std::chrono::system_clock::time_point, uint64_t>, Entry> queue_;
    std::vector<QPointer<QAbstractEventDispatcher>> threads_;
};

class FakePublisher final : public platform::ServicePublisher {
public:
    struct Published {
        std::string name;
        std::string type;
        uint16_t port;
    };

    std::unique_ptr<Advertisement> publish(const std::string& name, const std::string& type, uint16_t port) override {
        std::lock_guard lock(mutex_);
        published_.push_back({name, type, port});
        return std::make_unique<Live>(live_);
    }

    std::vector<Published> published() {
        std::lock_guard lock(mutex_);
        return published_;
    }
    int live() const { return *live_; }

private:
    struct Live final : Advertisement {
        explicit Live(std::shared_ptr<std::atomic<int>> count) : count_(std::move(count)) { ++*count_; }
        ~Live() override { --*count_; }
        std::shared_ptr<std::atomic<int>> count_;
    };

    std::mutex mutex_;
    std::vector<Published> published_;
    std::shared_ptr<std::atomic<int>> live_ = std::make_shared<std::atomic<int>>(0);
};

// Every count the server reports, in order.
class CountLog {
public:
    void add(int n) {
        std::lock_guard lock(mutex_);
        counts_.push_back(n);
        changed_.notify_all();
    }
    std::vector<int> counts() {
        std::lock_guard lock(mutex_);
        return counts_;
    }
    // Waits until `size` reports have come in.
    bool waitFor(size_t size, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return counts_.size() >= size; });
    }
    // Waits until one of the reports from index `from` on is `count`.
    bool waitForReport(int count, size_t from, std::chrono::milliseconds timeout = 5s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            return std::find(counts_.begin() + std::min(from, counts_.size()), counts_.end(), count) != counts_.end();
        });
    }
    // Waits until a report from index `from` on is above the last one before it.
    bool waitForRise(size_t from) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, 5s, [&] {
            const int before = from == 0 || counts_.size() < from ? 0 : counts_[from - 1];
            return std::any_of(counts_.begin() + std::min(from, counts_.size()), counts_.end(),
                               [&](int n) { return n > before; });
        });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> counts_;
};

// The phone's side of one loopback connection, with plain blocking sockets.
class Peer {
public:
    // A receiveBuffer above 0 shrinks the kernel's buffer, for a phone that stalls.
    explicit Peer(uint16_t port, int receiveBuffer = 0) : Peer(port, receiveBuffer, nullptr) {}
    // From another loopback address, e.g. "127.0.0.2": another host on the LAN.
    Peer(const char* source, uint16_t port) : Peer(port, 0, source) {}
    ~Peer() { close(); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    bool connected() const { return connected_; }

    uint16_t localPort() const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        return ntohs(address.sin_port);
    }

    void send(ByteView bytes) {
        if (fd_ >= 0) (void)::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    void sendHello(const SymmetricKey& key, TimePoint now) {
        send(MacLinkFrameDecoder::frame(MacLinkHello::make(key.bytes(), now)));
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // The next frame body, or none when nothing complete arrives in time or the
    // connection ends; with no time at all, a frame that has already arrived.
    std::optional<Bytes> readFrame(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        for (;;) {
            if (auto frame = decoder_.next()) return frame;
            if (!readSome(deadline)) return std::nullopt;
        }
    }

    // True when the server closes the connection within the timeout; with no
    // time at all, whether it has already closed it.
    bool waitClosed(std::chrono::milliseconds timeout = 5s) {
        const auto deadline = Clock::now() + timeout;
        while (readSome(deadline)) {
        }
        return closed_;
    }

private:
    Peer(uint16_t port, int receiveBuffer, const char* source) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        if (receiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        if (source) {
            sockaddr_in local{};
            local.sin_family = AF_INET;
            ::inet_pton(AF_INET, source, &local.sin_addr);
            if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return;
        }
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    bool readSome(Clock::time_point deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd_, POLLIN, 0};
        if (closed_ || ::poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) <= 0) return false;
        uint8_t chunk[65536];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) {
            closed_ = true;
            return false;
        }
        decoder_.append(ByteView(chunk, size_t(n)));
        return true;
    }

    int fd_;
    bool connected_ = false;
    bool closed_ = false;
    MacLinkFrameDecoder decoder_;
};

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir)) ++count;
        ::closedir(dir);
    }
    return count;
}

uint16_t waitForPort(const MacLinkLANServer& server) {
    const auto deadline = Clock::now() + 5s;
    while (server.port() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    return server.port();
}

class LanServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_ = std::make_unique<MacLinkLANServer>(
            "mac-test", key_, [this](int n) { log_.add(n); }, scheduler_, publisher_);
        server_->start();
        port_ = waitForPort(*server_);
        ASSERT_NE(port_, 0);
    }

    // A connected peer whose hello the server has admitted.
    std::unique_ptr<Peer> admitted() {
        auto peer = std::make_unique<Peer>(port_);
        const size_t before = log_.counts().size();
        peer->sendHello(key_, scheduler_.now());
        EXPECT_TRUE(log_.waitForRise(before));
        return peer;
    }

    // Every admitted peer gets this broadcast: proves the server still serves it.
    void expectServed(std::initializer_list<Peer*> peers) {
        const std::string text = "payload " + std::to_string(++broadcasts_);
        server_->broadcast(Bytes(text.begin(), text.end()));
        for (Peer* peer : peers) {
            const auto box = peer->readFrame();
            ASSERT_TRUE(box.has_value());
            EXPECT_EQ(textView(MacLinkCrypto::open(*box, key_)), text);
        }
    }

    SymmetricKey key_ = MacLinkCrypto::generateKey();
    ThreadedVirtualScheduler scheduler_;
    FakePublisher publisher_;
    CountLog log_;
    std::unique_ptr<MacLinkLANServer> server_;
    uint16_t port_ = 0;
    int broadcasts_ = 0;
};

TEST_F(LanServerTest, AdvertisesWhileListeningAndWithdrawsOnStop) {
    const auto published = publisher_.published();
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published[0].name, "mac-test");
    EXPECT_EQ(published[0].type, "_kelvora._tcp");
    EXPECT_EQ(published[0].port, port_);
    EXPECT_EQ(publisher_.live(), 1);

    server_->stop();
    ASSERT_TRUE(log_.waitFor(1));
    EXPECT_EQ(publisher_.live(), 0);
    EXPECT_EQ(server_->port(), 0);
    EXPECT_FALSE(Peer(port_).connected());
}

// Where phones may connect: this machine's addresses with the port listened
// on, and nothing once stopped.
TEST(LanServerEndpoints, ComeWithThePortOnceListeningAndGoOnStop) {
    ThreadedVirtualScheduler scheduler;
    FakePublisher publisher;
    CountLog log;
    std::mutex mutex;
    std::vector<std::vector<std::string>> reports;
    MacLinkLANServer server(
        "mac-test", MacLinkCrypto::generateKey(), [&](int n) { log.add(n); }, scheduler, publisher);
    server.onEndpoints([&](std::vector<std::string> endpoints) {
        const std::lock_guard lock(mutex);
        reports.push_back(std::move(endpoints));
    });
    server.start();
    const uint16_t port = waitForPort(server);
    ASSERT_NE(port, 0);
    server.stop();
    ASSERT_TRUE(log.waitFor(1));
    const std::lock_guard lock(mutex);
    ASSERT_EQ(reports.size(), 2u);
    std::string suffix(1, ':');
    suffix += std::to_string(port);
    for (const std::string& endpoint : reports[0]) {
        EXPECT_TRUE(endpoint.ends_with(suffix)) << endpoint;
        EXPECT_NE(endpoint.rfind("127.", 0), 0u) << endpoint;
    }
    EXPECT_TRUE(reports[1].empty());
}

TEST(LanServerThread, CountsComeFromTheServersOwnNamedThread) {
    ThreadedVirtualScheduler scheduler;
    FakePublisher publisher;
    CountLog log;
    std::string threadName;
    MacLinkLANServer server(
        "mac-test", MacLinkCrypto::generateKey(),
        [&](int n) {
            threadName = QThread::currentThread()->objectName().toStdString();
            log.add(n);
        },
        scheduler, publisher);
    server.start();
    server.stop();
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(threadName, std::string(build_info::productIdentifier) + ".lan");
}

TEST_F(LanServerTest, AtMostFourAreAdmittedAndANewcomerIsThenClosedAtOnce) {
    auto first = admitted();
    auto second = admitted();
    auto third = admitted();
    Peer fourth(port_), toolate(port_);
    ASSERT_TRUE(scheduler_.waitScheduled(5));  // every hello deadline is set: all five are registered

    fourth.sendHello(key_, scheduler_.now());
    ASSERT_TRUE(log_.waitFor(4));
    toolate.sendHello(key_, scheduler_.now());
    EXPECT_TRUE(toolate.waitClosed(2s));  // no virtual time has passed: not the hello timeout
    Peer newcomer(port_);
    EXPECT_TRUE(newcomer.waitClosed(2s));
    expectServed({first.get(), second.get(), third.get(), &fourth});  // handled after the newcomer
    EXPECT_EQ(log_.counts(), (std::vector<int>{1, 2, 3, 4, 4}));      // the newcomer was never registered
}

// Connections that never say hello, from the phone's own address or from
// others, take no place from it or from a phone already admitted: each
// newcomer goes ahead of the longest waiter.
TEST_F(LanServerTest, SilentStrangersCannotKeepThePhoneOut) {
    const struct {
        const char* name;
        std::vector<const char*> sources;
        size_t displaced;  // the oldest strangers, closed to make room
    } cases[] = {
        {"three from the phone's address", {"127.0.0.1", "127.0.0.1", "127.0.0.1"}, 2},
        {"one from each of eight others",
         {"127.0.0.2", "127.0.0.3", "127.0.0.4", "127.0.0.5", "127.0.0.6", "127.0.0.7", "127.0.0.8", "127.0.0.9"},
         1},
        {"twenty from one other", std::vector<const char*>(20, "127.0.0.2"), 18},
    };
    auto first = admitted();
    uint64_t accepted = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Peer>> strangers;
        for (const char* source : c.sources) strangers.push_back(std::make_unique<Peer>(source, port_));
        accepted += c.sources.size();
        ASSERT_TRUE(scheduler_.waitScheduled(accepted));  // the server has taken every one of them

        auto phone = admitted();
        ++accepted;
        for (size_t i = 0; i < c.displaced; ++i) EXPECT_TRUE(strangers[i]->waitClosed()) << "stranger " << i;
        expectServed({first.get(), phone.get()});

        const size_t before = log_.counts().size();
        phone->close();
        ASSERT_TRUE(log_.waitForReport(1, before));
    }
}

// Strangers that reconnect as soon as the hello timeout drops them, round
// after round, and a phone that connects in between.
TEST_F(LanServerTest, StrangersReconnectingAfterEachTimeoutCannotKeepThePhoneOut) {
    uint64_t accepted = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<std::unique_ptr<Peer>> strangers;
        for (int i = 0; i < 4; ++i) strangers.push_back(std::make_unique<Peer>(port_));
        accepted += strangers.size();
        ASSERT_TRUE(scheduler_.waitScheduled(accepted));

        auto phone = admitted();
        ++accepted;
        const size_t before = log_.counts().size();
        phone->close();
        ASSERT_TRUE(log_.waitForReport(0, before));

        scheduler_.advance(MacLinkLANServer::helloTimeout);
        for (auto& stranger : strangers) EXPECT_TRUE(stranger->waitClosed());
    }
}

// A phone's hello overheard on the network and sent unchanged on one new
// connection after another: none of them takes a place.
TEST_F(LanServerTest, ReplayedHelloIsRefusedWhileFreshOnesAreAdmitted) {
    const Bytes overheard = MacLinkFrameDecoder::frame(MacLinkHello::make(key_.bytes(), scheduler_.now()));
    Peer phone(port_);
    phone.send(overheard);
    ASSERT_TRUE(log_.waitFor(1));

    for (int replay = 0; replay < 4; ++replay) {
        SCOPED_TRACE(replay);
        if (replay == 2) {
            const size_t before = log_.counts().size();
            phone.close();  // also once the phone that sent it has gone
            ASSERT_TRUE(log_.waitForReport(0, before));
        }
        scheduler_.advance(30s);  // and later in its window
        Peer intruder(port_);
        intruder.send(overheard);
        EXPECT_TRUE(intruder.waitClosed(2s));  // at once: not the hello timeout
    }
    ASSERT_TRUE(log_.waitFor(6));
    EXPECT_EQ(log_.counts(), (std::vector<int>{1, 1, 1, 0, 0, 0}));

    auto again = admitted();  // the phone makes a fresh hello each time
    EXPECT_EQ(log_.counts().back(), 1);
    expectServed({again.get()});
}

TEST_F(LanServerTest, SilentClientIsDroppedAfterFiveSecondsWhileALateHelloIsAdmitted) {
    Peer silent(port_), late(port_);
    ASSERT_TRUE(scheduler_.waitScheduled(2));

    scheduler_.advance(4s);
    late.sendHello(key_, scheduler_.now());
    ASSERT_TRUE(log_.waitFor(1));
    EXPECT_EQ(log_.counts(), (std::vector<int>{1}));

    scheduler_.advance(1s);
    EXPECT_TRUE(silent.waitClosed());
    ASSERT_TRUE(log_.waitFor(2));
    EXPECT_EQ(log_.counts(), (std::vector<int>{1, 1}));  // removals repeat the count
    expectServed({&late});
}

TEST_F(LanServerTest, BadHelloIsDroppedAndLeavesTheCountUnchanged) {
    const SymmetricKey otherKey = MacLinkCrypto::generateKey();
    const struct {
        const char* name;
        std::function<Bytes(const SymmetricKey&, TimePoint)> hello;
    } cases[] = {
        {"another key", [&](const SymmetricKey&, TimePoint now) { return MacLinkHello::make(otherKey.bytes(), now); }},
        {"clock 3 min ahead",
         [](const SymmetricKey& k, TimePoint now) { return MacLinkHello::make(k.bytes(), now + 180s); }},
        {"clock 3 min behind",
         [](const SymmetricKey& k, TimePoint now) { return MacLinkHello::make(k.bytes(), now - 180s); }},
        {"not a hello",
         [](const SymmetricKey& k, TimePoint) { return MacLinkCrypto::seal(byteView("{\"hi\":1}"), k); }},
        {"empty frame", [](const SymmetricKey&, TimePoint) { return Bytes{}; }},
    };
    auto phone = admitted();
    size_t reports = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Peer intruder(port_);
        intruder.send(MacLinkFrameDecoder::frame(c.hello(key_, scheduler_.now())));
        EXPECT_TRUE(intruder.waitClosed());
        ASSERT_TRUE(log_.waitFor(++reports));
        EXPECT_EQ(log_.counts().back(), 1);
    }
    expectServed({phone.get()});
}

TEST_F(LanServerTest, HelloSentOneByteAtATimeIsAdmitted) {
    Peer phone(port_);
    const Bytes frame = MacLinkFrameDecoder::frame(MacLinkHello::make(key_.bytes(), scheduler_.now()));
    for (const uint8_t byte : frame) {
        EXPECT_TRUE(log_.counts().empty());
        phone.send(ByteView(&byte, 1));
        std::this_thread::sleep_for(1ms);  // one segment each
    }
    ASSERT_TRUE(log_.waitFor(1));
    EXPECT_EQ(log_.counts(), (std::vector<int>{1}));
    expectServed({&phone});
}

TEST_F(LanServerTest, HelloAndFurtherFramesInOneWriteAdmitAndTheRestIsIgnored) {
    Peer phone(port_);
    Bytes burst = MacLinkFrameDecoder::frame(MacLinkHello::make(key_.bytes(), scheduler_.now()));
    for (const Bytes& extra : {Bytes(40, 0xAB), Bytes{}, MacLinkHello::make(key_.bytes(), scheduler_.now() + 1h)}) {
        const Bytes framed = MacLinkFrameDecoder::frame(extra);
        burst.insert(burst.end(), framed.begin(), framed.end());
    }
    phone.send(burst);
    ASSERT_TRUE(log_.waitFor(1));
    expectServed({&phone});
    EXPECT_EQ(log_.counts(), (std::vector<int>{1}));
}

TEST_F(LanServerTest, OversizedPrefixDropsTheClientAtOnce) {
    const Bytes overLimit{0x00, 0x0F, 0x42, 0x41};  // 1,000,001
    const Bytes atLimit{0x00, 0x0F, 0x42, 0x40};    // 1,000,000: waits for the body

    Peer waiting(port_);
    waiting.send(atLimit);
    ASSERT_TRUE(scheduler_.waitScheduled(1));  // taken: its prefix is read before anything sent later
    Peer stranger(port_);
    stranger.send(overLimit);
    EXPECT_TRUE(stranger.waitClosed(2s));  // no virtual time has passed: not the hello timeout

    auto phone = admitted();
    const size_t reports = log_.counts().size();
    phone->send(Bytes{0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_TRUE(phone->waitClosed(2s));
    ASSERT_TRUE(log_.waitFor(reports + 1));
    // The stranger out, the phone in and out; `waiting` was never dropped.
    EXPECT_EQ(log_.counts(), (std::vector<int>{0, 1, 0}));
    EXPECT_FALSE(waiting.waitClosed(0ms));
}

TEST_F(LanServerTest, EveryAdmittedClientGetsItsOwnBoxOfEachBroadcast) {
    auto a = admitted();
    auto b = admitted();
    Peer waiting(port_);
    ASSERT_TRUE(scheduler_.waitScheduled(3));  // the server has taken `waiting` too
    for (int i = 0; i < 3; ++i) {
        const Bytes payload(500 + i, uint8_t('a' + i));
        server_->broadcast(payload);
        const auto boxA = a->readFrame();
        const auto boxB = b->readFrame();
        ASSERT_TRUE(boxA && boxB);
        EXPECT_NE(*boxA, *boxB);
        EXPECT_EQ(MacLinkCrypto::open(*boxA, key_), payload);
        EXPECT_EQ(MacLinkCrypto::open(*boxB, key_), payload);
    }
    // The server sends each broadcast to every client before it handles the
    // next, so a box for `waiting` from the first ones would be here by now.
    EXPECT_FALSE(waiting.readFrame(0ms).has_value());
}

TEST_F(LanServerTest, PhoneThatStopsReadingMissesBroadcastsInsteadOfPilingThemUp) {
    auto reading = admitted();
    auto stalled = std::make_unique<Peer>(port_, 4096);
    const size_t before = log_.counts().size();
    stalled->sendHello(key_, scheduler_.now());
    ASSERT_TRUE(log_.waitFor(before + 1));

    constexpr int broadcasts = 100;
    const Bytes payload(200'000, 0x42);  // 20 MB in all: far beyond what the kernel and the server hold
    for (int i = 0; i < broadcasts; ++i) {
        server_->broadcast(payload);
        ASSERT_TRUE(reading->readFrame().has_value()) << "broadcast " << i;
    }
    // The stalled phone drains what the server kept for it. Meanwhile small
    // marks go out, each read by the other phone, so the server has handled
    // it, until one reaches the stalled phone too: its backlog is then under
    // the bound, and every later mark follows.
    const auto mark = [](int n) {
        const std::string text = "mark " + std::to_string(n);
        return Bytes(text.begin(), text.end());
    };
    int delivered = 0, marks = 0, firstMark = 0;
    const auto deadline = Clock::now() + 10s;
    while (firstMark == 0 && Clock::now() < deadline) {
        server_->broadcast(mark(++marks));
        ASSERT_TRUE(reading->readFrame().has_value());
        while (const auto box = stalled->readFrame(0ms)) {
            const Bytes opened = MacLinkCrypto::open(*box, key_);
            for (int n = 1; n <= marks && firstMark == 0; ++n) {
                if (opened == mark(n)) firstMark = n;
            }
            if (firstMark != 0) break;
            EXPECT_EQ(opened, payload);  // whole frames only
            ++delivered;
        }
    }
    ASSERT_NE(firstMark, 0);
    for (int n = firstMark + 1; n <= marks; ++n) {
        const auto box = stalled->readFrame();
        ASSERT_TRUE(box.has_value()) << "mark " << n;
        EXPECT_EQ(MacLinkCrypto::open(*box, key_), mark(n));
    }
    EXPECT_GT(delivered, 0);
    EXPECT_LT(delivered, broadcasts);
    expectServed({reading.get(), stalled.get()});  // once drained, it is served again
}

TEST_F(LanServerTest, StopClosesEveryClientAndReportsZeroOnce) {
    auto a = admitted();
    auto b = admitted();
    Peer waiting(port_);
    ASSERT_TRUE(scheduler_.waitScheduled(3));

    server_->stop();
    EXPECT_TRUE(a->waitClosed());
    EXPECT_TRUE(b->waitClosed());
    EXPECT_TRUE(waiting.waitClosed());
    scheduler_.advance(10s);  // late hello deadlines find nothing
    scheduler_.sync();
    EXPECT_EQ(log_.counts(), (std::vector<int>{1, 2, 0}));
}

TEST_F(LanServerTest, ClientThatClosesIsRemoved) {
    auto a = admitted();
    auto b = admitted();
    a->close();
    ASSERT_TRUE(log_.waitFor(3));
    EXPECT_EQ(log_.counts(), (std::vector<int>{1, 2, 1}));
    expectServed({b.get()});
}

TEST_F(LanServerTest, ServerGoneWithEventsPendingTouchesNothing) {
    auto phone = admitted();
    Peer waiting(port_);
    ASSERT_TRUE(scheduler_.waitScheduled(2));
    server_->broadcast(Bytes(100, 1));
    server_.reset();  // its thread has ended: nothing of it runs from here on
    scheduler_.advance(10s);
    EXPECT_TRUE(phone->waitClosed());
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_EQ(log_.counts(), (std::vector<int>{1}));
}

// Hostile peers: connect-garbage-close cycles and slow senders, bounded in
// number and time; the admitted phone keeps being served and nothing leaks.
TEST_F(LanServerTest, HostilePeersLeaveTheServerServingWithoutLeaks) {
    auto phone = admitted();
    const int descriptorsBefore = openDescriptors();
    const Bytes garbage[] = {
        Bytes{'G', 'E', 'T', ' ', '/', ' ', 'H', 'T', 'T', 'P', '/', '1', '.', '1', '\r', '\n', '\r', '\n'},
        Bytes{0x00, 0x00, 0x00, 0x1C, 1, 2, 3},       // a box-sized frame that never completes
        MacLinkFrameDecoder::frame(Bytes(40, 0x5A)),  // a frame that is not a box
        Bytes{},                                      // connect and close
    };
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<Peer>> slow;
        for (int i = 0; i < 2; ++i) slow.push_back(std::make_unique<Peer>(port_));  // one slot stays free
        for (int cycle = 0; cycle < 150; ++cycle) {
            Peer peer(port_);
            peer.send(garbage[cycle % std::size(garbage)]);
            if (cycle % 10 == 0) {
                for (auto& s : slow) s->send(Bytes{0x00});  // a byte now and then, never a frame
            }
        }
        scheduler_.advance(5s);  // the slow senders' time is up
        for (auto& s : slow) EXPECT_TRUE(s->waitClosed());
        expectServed({phone.get()});
    }

    const auto deadline = Clock::now() + 5s;
    while (openDescriptors() > descriptorsBefore && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
    EXPECT_LE(openDescriptors(), descriptorsBefore);
    EXPECT_EQ(log_.counts().back(), 1);
}

// A phone that vanishes without a word (out of Wi-Fi range: no FIN, no RST)
// stops acknowledging; the kernel gives up on it and the server drops it,
// while a phone that merely says nothing stays. Its packets are dropped inside
// a network namespace of the test's own, so this needs root.
TEST(LanServerDeadPeer, VanishedPhoneIsDroppedWhileAQuietOneStays) {
    const struct {
        const char* name;
        bool sendsAfterVanishing;
    } cases[] = {
        {"idle: keepalive probes go unanswered", false},
        {"sending: a payload goes unacknowledged", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PrivateLoopback network;
        ASSERT_EQ(network.failure(), "");
        const SymmetricKey key = MacLinkCrypto::generateKey();
        ThreadedVirtualScheduler scheduler;
        FakePublisher publisher;
        CountLog log;
        const platform::TcpLiveness quick{1s, 1s, 1, 2s};
        MacLinkLANServer server(
            "mac-test", key, [&](int n) { log.add(n); }, scheduler, publisher, quick);
        server.start();
        const uint16_t port = waitForPort(server);
        ASSERT_NE(port, 0);

        Peer quiet(port), vanishing(port);
        quiet.sendHello(key, scheduler.now());
        ASSERT_TRUE(log.waitFor(1));
        vanishing.sendHello(key, scheduler.now());
        ASSERT_TRUE(log.waitFor(2));
        ASSERT_EQ(network.dropTcpFrom(vanishing.localPort()), "");
        if (c.sendsAfterVanishing) {
            server.broadcast(Bytes(1000, 0x42));
            ASSERT_TRUE(quiet.readFrame().has_value());
        }

        ASSERT_TRUE(log.waitFor(3, 20s));  // a generous bound: the kernel gives up after about 2 s
        EXPECT_EQ(log.counts(), (std::vector<int>{1, 2, 1}));
        server.broadcast(Bytes{7});  // the quiet one, as long silent, is still served
        const auto box = quiet.readFrame();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(MacLinkCrypto::open(*box, key), Bytes{7});
    }
}

// The real clock and the real publisher, with no system bus at this address:
// no daemon is reached (and nothing is multicast from the test machine).
TEST(LanServerWithRealServices, ServesWithoutAnMdnsDaemonAndLeavesNothingBehind) {
    ::setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/kelvora-test-bus", 1);
    const int descriptorsBefore = openDescriptors();
    {
        const SymmetricKey key = MacLinkCrypto::generateKey();
        CountLog log;
        MacLinkLANServer server("mac-alone", key, [&](int n) { log.add(n); });
        server.start();
        ASSERT_NE(waitForPort(server), 0);

        Peer phone(server.port()), waiting(server.port());  // each with a real 5-second deadline pending
        phone.sendHello(key, std::chrono::system_clock::now());
        ASSERT_TRUE(log.waitFor(1));
        server.broadcast(Bytes{1, 2, 3});
        const auto box = phone.readFrame();
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(MacLinkCrypto::open(*box, key), (Bytes{1, 2, 3}));
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);  // sockets, thread and pending timers all gone
}

}  // namespace
}  // namespace kelvora
