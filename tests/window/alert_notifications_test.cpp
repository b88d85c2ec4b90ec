#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <gtest/gtest.h>

#include "platform/linux/desktop/bus_desktop_notifier.h"
#include "support/child_process.h"
#include "support/fake_logger.h"
#include "support/file_contents.h"
#include "support/private_bus.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::waitFor;

namespace fs = std::filesystem;

constexpr const char* notificationService = "org.freedesktop.Notifications";
// The app samples every 2 s here, a sleep may run late by a fifth, and a
// sample takes a moment: two samples fit in this.
constexpr auto twoSamples = 5500ms;

ChildProcess::Options withEnvironment(std::vector<std::string> environment) {
    ChildProcess::Options options;
    options.environment = std::move(environment);
    return options;
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// dunst, the notification daemon, on a private bus, printing each notice it gets.
class Dunst {
public:
    explicit Dunst(testing::PrivateBus& bus)
        : process_({"/usr/bin/dunst", "-print"},
                   withEnvironment({"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(),
                                    "XDG_CONFIG_HOME=" + config_.path().string()})),
          bus_(bus.connect("dunst-watch")) {}

    bool owns() {
        return waitFor([this] { return bus_.interface()->isServiceRegistered(notificationService).value(); }, 10000);
    }
    // Every notice so far, as dunst printed them.
    const std::string& printed() {
        process_.readFor(100ms);
        return process_.output();
    }
    // Keeps this thread's events going meanwhile: a notifier here answers the service's replies.
    bool waitForText(const std::string& text, std::chrono::milliseconds timeout) {
        return waitFor(
            [&] {
                process_.readFor(10ms);
                return process_.output().find(text) != std::string::npos;
            },
            int(timeout.count()));
    }

private:
    testing::TempFolder config_;  // none of the user's dunst settings
    ChildProcess process_;
    QDBusConnection bus_;
};

// The application as a real process on a copy of a recorded laptop whose CPU
// runs at 60 °C, sampling every 2 s with memory in the menu bar.
class AlertNotificationsTest : public ::testing::Test {
protected:
    AlertNotificationsTest() {
        fs::copy(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/intel-hybrid-laptop", root(),
                 fs::copy_options::recursive);
        for (const auto& entry : fs::directory_iterator(coretemp()))
            if (entry.path().filename().string().ends_with("_input")) testing::writeFile(entry.path(), "60000\n");
        fs::create_directories(home_.path() / "config" / "kelvora");
        testing::writeFile(home_.path() / "config" / "kelvora" / "preferences.json",
                           R"({"interval": 2, "menuItems": ["cpu", "cpuTemp", "memory"], "linkEnabled": false})");
    }

    fs::path root() const { return home_.path() / "root"; }
    fs::path coretemp() const { return root() / "sys/class/hwmon/hwmon3"; }
    void raiseCPUTo(int celsius) {
        testing::writeFile(coretemp() / "temp1_input", std::to_string(celsius * 1000) + "\n");
    }
    void makeMemoryPressureCritical() {
        testing::writeFile(root() / "proc/pressure/memory",
                           "some avg10=55.00 avg60=30.00 avg300=8.00 total=9012345\n"
                           "full avg10=20.00 avg60=5.00 avg300=1.00 total=2234567\n");
    }

    std::vector<std::string> appEnvironment(const testing::PrivateBus& bus) const {
        return {"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString(), "KELVORA_SYSROOT=" + root().string(),
                "XDG_CONFIG_HOME=" + (home_.path() / "config").string(),
                "XDG_DATA_HOME=" + (home_.path() / "data").string(),
                "XDG_STATE_HOME=" + (home_.path() / "state").string()};
    }

    testing::TempFolder home_;
};

TEST_F(AlertNotificationsTest, AHotCPUNotifiesOnceWithinTwoSamplesAndCriticalMemoryPressureASecondTime) {
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    Dunst dunst(bus);
    ASSERT_TRUE(dunst.owns());
    ChildProcess app({KELVORA_BINARY_DIR "/kelvora"}, withEnvironment(appEnvironment(bus)));
    // Its first samples, at 60 °C: nothing to tell.
    app.readFor(3s);
    EXPECT_EQ(count(dunst.printed(), "appname: 'kelvora'"), 0u) << dunst.printed();

    raiseCPUTo(97);
    ASSERT_TRUE(dunst.waitForText("body: '97 °C ≥ 90 °C'", twoSamples)) << dunst.printed() << app.output();
    const std::string first = dunst.printed();
    EXPECT_EQ(count(first, "appname: 'kelvora'"), 1u);
    EXPECT_EQ(count(first, "summary: 'CPU温度が高くなっています'"), 1u);
    EXPECT_EQ(count(first, "urgency: CRITICAL"), 1u);
    EXPECT_EQ(count(first, "icon: 'app.kelvora.mac'"), 1u) << "the desktop entry's icon";
    EXPECT_EQ(count(first, "\"default\":"), 1u) << "a default action";

    // Three more samples, still hot.
    app.readFor(3 * 2s);
    EXPECT_EQ(count(dunst.printed(), "appname: 'kelvora'"), 1u) << dunst.printed();

    makeMemoryPressureCritical();
    ASSERT_TRUE(dunst.waitForText("summary: 'メモリの負荷が危険です'", twoSamples)) << dunst.printed();
    const std::string both = dunst.printed();
    EXPECT_EQ(count(both, "appname: 'kelvora'"), 2u);
    EXPECT_EQ(count(both, "urgency: NORMAL"), 1u) << "memory pressure is not critical to the desktop";
    app.readFor(2 * 2s);
    EXPECT_EQ(count(dunst.printed(), "appname: 'kelvora'"), 2u) << dunst.printed();
}

// The application's log is syslog's socket. The app runs in a mount
// namespace of its own whose /dev is a folder of the test's: the real device
// nodes bound in, and /dev/log a socket the test reads.
class SyslogSocket {
public:
    explicit SyslogSocket(const fs::path& dev) {
        fs::create_directories(dev / "pts");
        fs::create_directories(dev / "shm");
        for (const char* node : {"null", "zero", "full", "random", "urandom", "tty"})
            testing::writeFile(dev / node, "");
        socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = (dev / "log").string();
        path.copy(address.sun_path, sizeof(address.sun_path) - 1);
        bound_ = ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~SyslogSocket() { ::close(socket_); }

    bool bound() const { return bound_; }
    // Every line logged so far.
    std::vector<std::string> lines() {
        char buffer[4096];
        for (ssize_t n; (n = ::recv(socket_, buffer, sizeof(buffer), 0)) > 0;) lines_.emplace_back(buffer, size_t(n));
        return lines_;
    }

private:
    int socket_ = -1;
    bool bound_ = false;
    std::vector<std::string> lines_;
};

// The command that runs argv with dev as its /dev.
std::vector<std::string> withDev(const fs::path& dev, std::vector<std::string> argv) {
    const std::string script =
        "set -e; d=$1; shift; for n in null zero full random urandom tty; do mount --bind /dev/$n $d/$n; done; "
        "mount --rbind /dev/pts $d/pts; mount --bind /dev/shm $d/shm; mount --rbind $d /dev; exec \"$@\"";
    std::vector<std::string> command{
        "/usr/bin/unshare", "--mount", "--propagation", "private", "sh", "-c", script, "sh", dev.string()};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

TEST_F(AlertNotificationsTest, WithoutANotificationServiceTheAlertIsLoggedOnceAndTheAppCarriesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace needs root";
    testing::PrivateBus bus;
    ASSERT_TRUE(bus.running());
    SyslogSocket syslog(home_.path() / "dev");
    ASSERT_TRUE(syslog.bound());
    ChildProcess app(withDev(home_.path() / "dev", {KELVORA_BINARY_DIR "/kelvora"}),
                     withEnvironment(appEnvironment(bus)));
    app.readFor(3s);
    raiseCPUTo(97);
    ASSERT_TRUE(waitFor([&] { return !syslog.lines().empty(); }, int(twoSamples.count()))) << app.output();
    app.readFor(3 * 2s);
    const auto lines = syslog.lines();
    std::string said;
    for (const auto& line : lines) said += line + "\n";
    ASSERT_EQ(lines.size(), 1u) << said;
    EXPECT_TRUE(
        std::regex_search(lines[0], std::regex("Alerts: no notification service \\(org\\.freedesktop\\.DBus\\."
                                               "Error\\.ServiceUnknown\\); not shown: CPU温度が高くなっています")))
        << lines[0];
    EXPECT_EQ(::kill(app.pid(), 0), 0) << "still running";
    EXPECT_EQ(app.output().find("kelvora:"), std::string::npos) << app.output();
}

// The notifier on a private bus of its own; a test starts dunst there when it wants a service.
class BusDesktopNotifierTest : public ::testing::Test {
protected:
    testing::PrivateBus bus;
    std::shared_ptr<testing::FakeLogger> log = std::make_shared<testing::FakeLogger>();
    platform::BusDesktopNotifier notifier{bus.connect("kelvora"), log};
};

// The notifier itself against dunst: a tag's later notice takes its earlier
// one's place, and a click on it (dunst's default action) opens.
TEST_F(BusDesktopNotifierTest, ReplacesItsTagsLastNoticeAndOpensOnItsDefaultAction) {
    ASSERT_TRUE(bus.running());
    Dunst dunst(bus);
    ASSERT_TRUE(dunst.owns());
    int opened = 0;
    notifier.onOpened([&] { ++opened; });

    notifier.show({"cpuTemperature", "one", "1", true});
    ASSERT_TRUE(dunst.waitForText("summary: 'one'", 5s));
    const std::regex id("summary: 'one'[^}]*?\\n\\tid: (\\d+)");
    std::smatch first;
    std::string printed = dunst.printed();
    ASSERT_TRUE(std::regex_search(printed, first, id)) << printed;
    // A notice is replaced once its id has come back: let the answer in.
    waitFor([] { return false; }, 300);

    notifier.show({"battery", "other", "2", true});
    notifier.show({"cpuTemperature", "two", "3", false});
    ASSERT_TRUE(dunst.waitForText("summary: 'two'", 5s));
    printed = dunst.printed();
    std::smatch second;
    ASSERT_TRUE(std::regex_search(printed, second, std::regex("summary: 'two'[^}]*?\\n\\tid: (\\d+)")));
    EXPECT_EQ(second[1], first[1]) << "the same rule's notice takes the earlier one's place";
    std::smatch other;
    ASSERT_TRUE(std::regex_search(printed, other, std::regex("summary: 'other'[^}]*?\\n\\tid: (\\d+)")));
    EXPECT_NE(other[1], first[1]);

    ChildProcess click({"/usr/bin/dunstctl", "action", "0"},
                       withEnvironment({"DBUS_SESSION_BUS_ADDRESS=" + bus.address().toStdString()}));
    EXPECT_EQ(click.finish(), 0) << click.output();
    EXPECT_TRUE(waitFor([&] { return opened == 1; }));
    EXPECT_TRUE(log->lines.empty());
}

// dunst reads bodies as markup: the "<" of a low disk reaches it as text.
TEST_F(BusDesktopNotifierTest, ABodyIsTextEvenWhereTheServiceReadsMarkup) {
    ASSERT_TRUE(bus.running());
    Dunst dunst(bus);
    ASSERT_TRUE(dunst.owns());
    notifier.show({"diskFree", "low", "空き 26% < 40% & <b>", false});
    ASSERT_TRUE(dunst.waitForText("summary: 'low'", 5s));
    const std::string printed = dunst.printed();
    EXPECT_EQ(printed.find("Unable to parse markup"), std::string::npos) << printed;
    EXPECT_NE(printed.find("body: '空き 26% &lt; 40% &amp; &lt;b&gt;'"), std::string::npos) << printed;
}

TEST_F(BusDesktopNotifierTest, WithoutAServiceEachNoticeIsLoggedOnce) {
    ASSERT_TRUE(bus.running());
    notifier.show({"cpuTemperature", "hot", "97 °C ≥ 90 °C", true});
    ASSERT_TRUE(waitFor([&] { return !log->lines.empty(); }));
    waitFor([] { return false; }, 300);  // nothing more comes
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_NE(log->lines[0].find("not shown: hot"), std::string::npos) << log->lines[0];
}

}  // namespace
}  // namespace kelvora
