// lan_host and kelvora-phone as real processes over loopback TCP. Both run
// with no reachable system bus, so nothing is advertised beyond this machine.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/process_figures.h"
#include "support/silent_listener.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

using Process = testing::ChildProcess;

int tcpConnect(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        ADD_FAILURE() << "connect: " << std::strerror(errno);
    return fd;
}

class LanProcessesTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvora-lan-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        keyFile_ = writeKey("key", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef\n", 0600);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string writeKey(const std::string& name, const std::string& text, mode_t mode) {
        std::string path = dir_ + "/" + name;
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }

    // A running lan_host and the port it listens on.
    std::pair<std::unique_ptr<Process>, std::string> host() {
        auto process = std::make_unique<Process>(
            std::vector<std::string>{LAN_HOST, "--key-file", keyFile_, "--mac-id", "mac-integration"});
        const auto line = process->waitForLine(std::regex("port ([0-9]+)"), 10s);
        EXPECT_TRUE(line.has_value()) << process->output();
        return {std::move(process), line.value_or("0")};
    }

    Process watch(const std::string& port, const std::string& keyFile, int count) {
        return Process(
            {KELVORA_PHONE, "watch", "127.0.0.1", port, "--key-file", keyFile, "--count", std::to_string(count)});
    }

    std::string dir_;
    std::string keyFile_;
};

TEST_F(LanProcessesTest, WatchPrintsEachPayloadOfALiveCollector) {
    auto [lanHost, port] = host();
    Process phone = watch(port, keyFile_, 2);
    EXPECT_EQ(phone.finish(), 0) << phone.output();
    const std::regex line("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z\t[0-9]+ history points");
    std::istringstream lines(phone.output());
    int payloads = 0;
    for (std::string l; std::getline(lines, l);) {
        EXPECT_TRUE(std::regex_match(l, line)) << l;
        ++payloads;
    }
    EXPECT_EQ(payloads, 2);
}

// Turned away for a wrong key, or by a peer that closes whatever it is sent
// (as a host flooded with connections does), the phone knows only that no
// payload came, and says no more.
TEST_F(LanProcessesTest, PhoneTurnedAwaySaysOnlyThatNoPayloadCame) {
    const std::string turnedAway = "kelvora-phone: the Mac closed the connection before sending a payload\n";
    {
        SCOPED_TRACE("another key");
        auto [lanHost, port] = host();
        const std::string other =
            writeKey("other", "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", 0600);
        Process phone = watch(port, other, 1);
        EXPECT_EQ(phone.finish(), 1);
        EXPECT_EQ(phone.output(), turnedAway);
    }
    {
        SCOPED_TRACE("a peer that reads the hello and closes");
        const testing::SilentListener listener;
        std::thread peer([fd = listener.descriptor()] {
            pollfd waiting{fd, POLLIN, 0};
            if (::poll(&waiting, 1, 20000) != 1) return;  // no phone came: its own expectations fail
            const int connection = ::accept(fd, nullptr, nullptr);
            char hello[64];
            (void)::recv(connection, hello, sizeof hello, 0);  // the phone has sent before it waits
            ::close(connection);
        });
        Process phone = watch(std::to_string(listener.port()), keyFile_, 1);
        EXPECT_EQ(phone.finish(), 1);
        EXPECT_EQ(phone.output(), turnedAway);
        peer.join();
    }
}

TEST_F(LanProcessesTest, BadKeyFilesAreRefusedWithAClearMessage) {
    const struct {
        const char* name;
        const char* text;
        mode_t mode;
        const char* message;
    } cases[] = {
        {"group-readable", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 0640,
         "can be read by others (mode 0640)"},
        {"world-readable", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 0644,
         "can be read by others (mode 0644)"},
        {"short", "0123456789abcdef", 0600, "does not hold a key of 64 hexadecimal characters"},
        {"not hex", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdeX", 0600,
         "does not hold a key of 64 hexadecimal characters"},
        {"too long", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef00", 0600,
         "does not hold a key of 64 hexadecimal characters"},
        {"a FIFO", nullptr, 0600, "is not a regular file"},  // refused, never waited on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.text ? writeKey(c.name, c.text, c.mode) : dir_ + "/" + c.name;
        if (!c.text) {
            ASSERT_EQ(::mkfifo(path.c_str(), c.mode), 0);
        }
        Process phone({KELVORA_PHONE, "watch", "127.0.0.1", "1", "--key-file", path});
        Process lanHost({LAN_HOST, "--key-file", path, "--mac-id", "m"});
        for (Process* p : {&phone, &lanHost}) {
            EXPECT_EQ(p->finish(), 1);
            EXPECT_NE(p->output().find(c.message), std::string::npos) << p->output();
            if (c.text) {
                EXPECT_EQ(p->output().find(c.text), std::string::npos);  // the key is never echoed
            }
        }
    }
}

// Hundreds of garbage connections and a few slow senders, bounded in number and
// time; afterwards the host serves a phone and holds no more descriptors or
// memory than before.
TEST_F(LanProcessesTest, HostilePeersLeaveTheHostServingWithoutGrowth) {
    auto [lanHost, port] = host();
    const uint16_t portNumber = uint16_t(std::stoi(port));
    const auto cycles = [&](int n) {
        for (int i = 0; i < n; ++i) {
            const int fd = tcpConnect(portNumber);
            const char* garbage[] = {"GET / HTTP/1.1\r\n\r\n", "\x00\x00\x00\x30 not a box", "", "\xff\xff\xff\xff"};
            const char* g = garbage[i % 4];
            (void)::send(fd, g, i % 4 == 1 ? 14 : std::strlen(g), MSG_NOSIGNAL);
            ::close(fd);
        }
    };
    const pid_t hostPid = lanHost->pid();
    const auto settled = [&](int limit) {
        const auto deadline = Clock::now() + 3s;  // dropped connections close
        while (testing::descriptorsOf(hostPid) > limit && Clock::now() < deadline) std::this_thread::sleep_for(50ms);
        return testing::descriptorsOf(hostPid);
    };
    // The collector opens what it keeps open within its first two samples (the
    // first one reads /proc/stat from what its construction read).
    Process warmUp = watch(port, keyFile_, 2);
    ASSERT_EQ(warmUp.finish(), 0) << warmUp.output();
    // Reported once the host has closed its connection.
    ASSERT_TRUE(lanHost->waitForLine(std::regex("admitted (0)"), 10s)) << lanHost->output();
    const int descriptorsBefore = testing::descriptorsOf(lanHost->pid());
    cycles(100);  // the allocator settles
    const long memoryBefore = testing::residentKiB(lanHost->pid());

    std::vector<int> slow;
    for (int i = 0; i < 3; ++i) slow.push_back(tcpConnect(portNumber));
    const auto slowUntil = Clock::now() + 10s;
    std::vector<bool> closed(slow.size(), false);
    for (int round = 0; round < 4; ++round) {
        cycles(100);
        for (int fd : slow) (void)::send(fd, "\x00", 1, MSG_NOSIGNAL);  // never a whole frame
    }
    // Slow senders are dropped by the 5-second hello deadline.
    while (Clock::now() < slowUntil && std::find(closed.begin(), closed.end(), false) != closed.end()) {
        for (size_t i = 0; i < slow.size(); ++i) {
            char byte;
            pollfd p{slow[i], POLLIN, 0};
            if (closed[i] || ::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n = ::recv(slow[i], &byte, 1, MSG_DONTWAIT);
            closed[i] = n == 0 || (n < 0 && errno != EAGAIN);
        }
    }
    for (int fd : slow) ::close(fd);
    EXPECT_EQ(std::count(closed.begin(), closed.end(), true), 3);

    Process phone = watch(port, keyFile_, 1);
    EXPECT_EQ(phone.finish(), 0) << phone.output();
    const int descriptorsAfter = settled(descriptorsBefore);
    const long memoryAfter = testing::residentKiB(lanHost->pid());
    std::printf("lan_host: %d descriptors before, %d after; %ld KiB resident before, %ld after\n", descriptorsBefore,
                descriptorsAfter, memoryBefore, memoryAfter);
    EXPECT_LE(descriptorsAfter, descriptorsBefore);
    // A little slack for the allocator; leaks of 400 connections would show as far more.
    EXPECT_LT(memoryAfter - memoryBefore, 4096) << memoryBefore << " KiB before, " << memoryAfter << " KiB after";
}

TEST(PhoneToolArguments, BrowseRefusesATimeoutItCannotWait) {
    for (const char* timeout : {"4294968", "99999999999999999999"}) {
        Process phone({KELVORA_PHONE, "browse", "--timeout", timeout});
        EXPECT_EQ(phone.finish(), 1);
        EXPECT_NE(phone.output().find("bad timeout"), std::string::npos) << phone.output();
    }
}

TEST_F(LanProcessesTest, HostStopsOnSigterm) {
    auto [lanHost, port] = host();
    lanHost->terminate();
    EXPECT_EQ(lanHost->finish(5s), 0);
}

}  // namespace
}  // namespace kelvora
