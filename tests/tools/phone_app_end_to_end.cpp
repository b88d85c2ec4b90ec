// The phone app as a real process on an X server (xvfb-run), driven through
// its test hook, against the private server and a running kelvora signed in
// to the same account: the list, one computer live over the LAN link, then
// over the record with the LAN blocked, and the computer leaving live mode
// once the screen is left. Screenshots go to KELVORA_PHONE_SCREENSHOTS.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "link/cloud/cloud_field.h"
#include "link/cloud/cloud_texts.h"
#include "link/cloud/mac_link_records.h"
#include "link/cloud/postgres_records.h"
#include "link/wire/mac_link_crypto.h"
#include "link/wire/mac_link_frame_decoder.h"
#include "link/wire/mac_payload.h"
#include "support/postgres/phone_path.h"
#include "support/private_loopback.h"
#include "support/silent_listener.h"
#include "support/temp_folder.h"
#include "tools/kelvora-phone/app/figure_texts.h"
#include "tools/kelvora-phone/phone_cloud.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::ChildProcess;
using testing::eventually;
using testing::TestRole;

// Reads the bytes as they are, with no decoding, so a search for a secret sees exactly what is on
// disk. A file that cannot be opened gives an empty string.
std::string fileText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The app in a home of its own, with its test hook; its output is read as it goes.
class PhoneApp {
public:
    // earlierHome: that of an app before it, to start again with what it kept.
    explicit PhoneApp(std::vector<std::string> arguments = {},
                      std::shared_ptr<testing::TempFolder> earlierHome = std::make_shared<testing::TempFolder>())
        : home_(std::move(earlierHome)) {
        for (const char* folder : {"config", "data", "run"})
            std::filesystem::create_directories(home_->path() / folder);
        // The XDG base directory rules want the runtime folder open to its owner alone, so its
        // mode is replaced by 0700.
        std::filesystem::permissions(home_->path() / "run", std::filesystem::perms::owner_all);
        hookPath_ = (home_->path() / "run" / "hook").string();
        // A home taken over from an earlier app can still hold that app's socket file. It goes
        // before the new process starts, so a hook found there later belongs to the new one. A
        // missing file is no error.
        std::filesystem::remove(hookPath_);
        arguments.insert(arguments.begin(), KELVORA_PHONE);
        const std::string home = home_->path().string();
        // HOME and the XDG folders all lie in the test's own folder, so afterwards the test can
        // search what the app kept there.
        process_ = std::make_unique<ChildProcess>(
            arguments, ChildProcess::Options{{},
                                             {"HOME=" + home, "XDG_CONFIG_HOME=" + home + "/config",
                                              "XDG_DATA_HOME=" + home + "/data", "XDG_RUNTIME_DIR=" + home + "/run",
                                              "KELVORA_PHONE_TEST_HOOK=" + hookPath_, "QT_QPA_PLATFORM=xcb"},
                                             {"DBUS_SESSION_BUS_ADDRESS", "PGPASSWORD", "PGPASSFILE"},
                                             false});
    }
    ~PhoneApp() {
        if (fd_ >= 0) ::close(fd_);
    }

    ChildProcess& process() { return *process_; }
    const std::filesystem::path& home() const { return home_->path(); }
    const std::shared_ptr<testing::TempFolder>& homeFolder() const { return home_; }

    // One command and its answer; an empty object when the app does not answer in 10 s.
    json ask(const std::string& command) { return exchange(command + "\n"); }
    json state() { return ask("state"); }
    // An answer without "ok", such as the empty object of a failed exchange, counts as a failed
    // tap.
    bool tap(const std::string& name) { return ask("tap " + name).value("ok", false); }
    // The text goes on the line after the command, never on the command line.
    bool type(const std::string& name, const std::string& text) {
        // Both lines go out in one exchange and get one answer. The newline ends the text, so the
        // text cannot hold one itself.
        return exchange("type " + name + "\n" + text + "\n").value("ok", false);
    }
    // Waits for the state to satisfy `accept`.
    template <typename Accept>
    bool await(Accept accept, std::chrono::milliseconds timeout) {
        // Each try asks the app for a new state. An accept that copies its argument therefore
        // leaves the last state seen, which the tests print when the wait fails.
        return eventually([&] { return accept(state()); }, timeout, 200ms);
    }

private:
    // Sends one command and reads until a whole line has come back. The hook is connected on first
    // use. A failed connection or send, a closed socket and a timeout all give an empty object, so
    // callers read fields with a default that means failure.
    json exchange(const std::string& line) {
        if (fd_ < 0 && !connectHook()) return json::object();
        // A partial send counts as a failure. MSG_NOSIGNAL turns a write to an app that has gone
        // into an error; otherwise SIGPIPE would end the test program.
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != ssize_t(line.size())) return json::object();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            // The buffer is searched before the socket is read, since an earlier read may already
            // have brought the whole line. For {"ok":true} and its newline, end is 11: the answer
            // is 11 characters and 12 are erased, so bytes after the newline stay for the next
            // call.
            if (const auto end = received_.find('\n'); end != std::string::npos) {
                const std::string answer = received_.substr(0, end);
                received_.erase(0, end + 1);
                // With exceptions turned off, malformed JSON gives a discarded value and does not
                // throw.
                return json::parse(answer, nullptr, false);
            }
            char buffer[4096];
            // The read must not block, or the deadline would not be looked at and the app's output
            // would go unread while it works.
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                received_.append(buffer, size_t(n));
            } else if (n == 0) {
                return json::object();
            } else {
                // Nothing has come yet, or the read failed. Reading the app's output for 20 ms is
                // also the pause between two tries.
                process_->readFor(20ms);
            }
        }
        return json::object();
    }
    bool connectHook() {
        // The app makes its socket some time after it starts, so connecting is tried for up to 20
        // s. Each try takes a new socket, and a failed one sets fd_ back to -1, which lets a later
        // exchange try again and keeps the destructor from closing it twice.
        return eventually(
            [&] {
                fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // Copies at most one byte less than the array holds. The address was zeroed, so
                // the path stays terminated.
                hookPath_.copy(address.sun_path, sizeof address.sun_path - 1);
                if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return true;
                ::close(fd_);
                fd_ = -1;
                process_->readFor(100ms);
                return false;
            },
            20s);
    }
    // Shared, so that a second app can start on the same home. Members are destroyed in reverse
    // order, so process_ goes before this app's share of the folder.
    std::shared_ptr<testing::TempFolder> home_;
    std::string hookPath_;
    std::unique_ptr<ChildProcess> process_;
    // -1 while the hook is not connected; owned by this object once it is.
    int fd_ = -1;
    // Bytes received but not yet handed out as an answer.
    std::string received_;
};

std::filesystem::path screenshotFolder() {
    const char* folder = std::getenv("KELVORA_PHONE_SCREENSHOTS");
    // The environment variable wins over the temporary folder. The folder is created if missing,
    // and screenshots with the same name from an earlier run are written over.
    std::filesystem::path path = folder ? folder : std::filesystem::temp_directory_path() / "kelvora-phone-screenshots";
    std::filesystem::create_directories(path);
    return path;
}

// The mean lightness of a screenshot, 0 to 255.
double meanLightness(const QImage& image) {
    // Takes every fourth pixel in both directions, which is enough for a mean: a 360 by 720 image
    // gives 90 times 180, or 16200 samples. An image that did not load has no pixels and gives 0,
    // with no division by zero.
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++count) sum += QColor(image.pixel(x, y)).lightness();
    }
    return count == 0 ? 0 : sum / count;
}

// The app writes the file and the test reads it back, so both need to see the same path. A refused
// grab is recorded as a failure but does not stop the test; an image that cannot be loaded comes
// back null and then fails the checks on its size.
QImage grab(PhoneApp& app, const std::string& name) {
    const std::string file = (screenshotFolder() / (name + ".png")).string();
    EXPECT_TRUE(app.ask("grab " + file).value("ok", false)) << name;
    return QImage(QString::fromStdString(file));
}

// The screen's figures seen over a time: when each new snapshot came and how many payloads were shown.
struct Seen {
    // The time at which the test first saw each date, beside the date text itself.
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> dates;
    // Counted from the first look, not from the opening of the screen.
    long payloads = 0;
    std::set<std::string> sources;
};

// Samples the state every 200 ms, so a snapshot replaced between two looks goes unseen. The first
// payload count is the base: if the screen says 3 at the start and 8 at the end, payloads is 5.
Seen watchFor(PhoneApp& app, std::chrono::milliseconds duration) {
    Seen seen;
    const auto start = std::chrono::steady_clock::now();
    long firstPayloads = -1;
    while (std::chrono::steady_clock::now() - start < duration) {
        const json screen = app.state().value("screen", json::object());
        const std::string date = screen.value("date", "");
        const long payloads = screen.value("payloads", 0L);
        if (firstPayloads < 0) firstPayloads = payloads;
        seen.payloads = payloads - firstPayloads;
        // A state without a source adds an empty entry, so a check for exactly one source also
        // fails if the app once did not answer.
        seen.sources.insert(screen.value("source", ""));
        // Only a date that differs from the last one is added, so the length of dates counts the
        // snapshots seen, the one already on screen included.
        if (!date.empty() && (seen.dates.empty() || seen.dates.back().second != date))
            seen.dates.emplace_back(std::chrono::steady_clock::now(), date);
        std::this_thread::sleep_for(200ms);
    }
    return seen;
}

// Lists the files to be searched for secrets, leaving out those whose path starts with except.
// Folders and sockets, such as the app's hook, are no regular files and are passed over.
std::vector<std::string> filesUnder(const std::filesystem::path& folder, const std::filesystem::path& except) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && !entry.path().string().starts_with(except.string())) {
            files.push_back(entry.path().string());
        }
    }
    return files;
}

// The program's own network, made before the private server starts, so that
// a test can block the LAN link; every test runs in it.
class OwnNetwork : public ::testing::Environment {
public:
    void SetUp() override { loopback = std::make_unique<testing::PrivateLoopback>(); }
    void TearDown() override { loopback.reset(); }
    // Null before SetUp and after TearDown. Static, because the tests reach it through the class
    // and hold no pointer to the environment.
    static inline std::unique_ptr<testing::PrivateLoopback> loopback;
};
// Registered while statics are initialised, before the tests run. GoogleTest owns the object from
// then on and deletes it.
const auto* const ownNetwork = ::testing::AddGlobalTestEnvironment(new OwnNetwork);

// A macro, since GTEST_SKIP returns from the function it stands in: within a helper function it
// would leave only the helper, and the test body would go on.
#define SKIP_WITHOUT_DISPLAY_OR_NETWORK()                                        \
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X server (xvfb-run)"; \
    if (!OwnNetwork::loopback->failure().empty()) GTEST_SKIP() << OwnNetwork::loopback->failure()

// The stages build on each other: sign in, read the list, open the computer over the LAN, block
// the LAN, leave the screen, then search what the app left behind. Hence the ASSERTs on the steps
// that later ones need, and EXPECTs on the figures.
TEST(PhoneAppEndToEnd, ListsTheComputerShowsItLiveThenByTheRecordAndLetsItGo) {
    SKIP_WITHOUT_DISPLAY_OR_NETWORK();
    testing::PrivateLoopback& loopback = *OwnNetwork::loopback;

    testing::PhonePath path(KELVORA_EXECUTABLE, KELVORA_PHONE, false);
    // The list is later expected to hold exactly one computer, so earlier records must go before
    // the computer signs in.
    path.server().clearData();
    ASSERT_TRUE(path.signIn());
    const auto computer = path.startComputer();
    const std::string macID = computer.macID;
    ASSERT_FALSE(macID.empty()) << computer.kelvora->output();

    // Without a name service the app is given the port the computer listens
    // on once live, so the first viewer record is the test's.
    path.writeViewer(macID, "40 seconds");
    std::optional<uint16_t> port;
    // Each try assigns port and tests it in one step, so a successful wait leaves the port number
    // ready for the app's arguments.
    ASSERT_TRUE(
        eventually([&] { return (port = testing::onlyListeningPort(computer.kelvora->pid())).has_value(); }, 20s))
        << computer.kelvora->output();

    PhoneApp app({"--host", "127.0.0.1", "--port", std::to_string(*port)});
    ASSERT_TRUE(app.ask("size 360 720").value("ok", false)) << app.process().output();
    const std::string password = path.server().password(TestRole::alice);
    ASSERT_TRUE(app.type("server", path.account()));
    ASSERT_TRUE(app.type("password", password));
    ASSERT_TRUE(app.tap("signIn"));

    // The list shows the computer: its name, its model and how long ago it was updated.
    json listed;
    ASSERT_TRUE(app.await(
        [&](const json& state) {
            listed = state;
            // signedIn is tested first, so the empty object of a failed exchange ends there and
            // computers is not looked up in it.
            return state.value("signedIn", false) && state["computers"].size() == 1;
        },
        60s))
        << listed.dump() << app.process().output();
    const json row = listed["computers"][0];
    EXPECT_EQ(row["macID"], macID);
    EXPECT_FALSE(row["name"].get<std::string>().empty());
    // Only the ending is compared, because the time in front of it depends on when the list is
    // read.
    EXPECT_TRUE(row["updated"].get<std::string>().ends_with("に更新")) << row.dump();
    std::this_thread::sleep_for(500ms);
    const QImage list = grab(app, "list-portrait-light");
    EXPECT_EQ(list.size(), QSize(360, 720));
    const json rowSize = app.ask("geometry computer-" + macID);
    EXPECT_GE(rowSize.value("height", 0.0), 44.0) << rowSize.dump();

    // Opened: the record's figures at once, then the LAN link's, a payload every 2 s.
    ASSERT_TRUE(app.tap("computer-" + macID)) << app.process().output();
    ASSERT_TRUE(app.await([](const json& s) { return !s["screen"].value("date", "").empty(); }, 15s))
        << app.state().dump();
    ASSERT_TRUE(app.await([](const json& s) { return s["screen"].value("source", "") == phone_texts::viaLan; }, 30s))
        << app.state().dump() << app.process().output();
    EXPECT_GE(app.ask("geometry back").value("height", 0.0), 44.0);
    const Seen lan = watchFor(app, 10s);
    // At one payload every 2 s, 10 s bring about 5. The bounds of 4 and 7 leave room for where the
    // watch falls between two payloads and for a late one.
    EXPECT_GE(lan.payloads, 4) << "payloads every 2 s";
    EXPECT_LE(lan.payloads, 7);
    EXPECT_GE(lan.dates.size(), 2u) << "the snapshot moves on";
    EXPECT_EQ(lan.sources, std::set<std::string>{phone_texts::viaLan});
    const QImage first = grab(app, "computer-lan-portrait-light");
    // Four seconds span about two payloads, so the second image should show other figures than the
    // first.
    std::this_thread::sleep_for(4s);
    const QImage later = grab(app, "computer-lan-portrait-light-4s-later");
    EXPECT_NE(first, later) << "the figures change";
    EXPECT_EQ(first.size(), QSize(360, 720));

    ASSERT_TRUE(app.ask("dark 1").value("ok", false));
    std::this_thread::sleep_for(500ms);
    const QImage dark = grab(app, "computer-lan-portrait-dark");
    // Compared before the window is turned, so both images have the same size and layout. If the
    // light page has a mean of 240, the dark one must come out below 180.
    EXPECT_LT(meanLightness(dark), meanLightness(first) - 60) << "the dark palette darkens the pages";
    ASSERT_TRUE(app.ask("size 720 360").value("ok", false));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(grab(app, "computer-lan-landscape-dark").size(), QSize(720, 360));
    ASSERT_TRUE(app.ask("dark 0").value("ok", false));
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(grab(app, "computer-lan-landscape-light").size(), QSize(720, 360));
    ASSERT_TRUE(app.ask("size 360 720").value("ok", false));

    // The LAN blocked: the link goes silent, and the record's live uploads feed the screen every 10 s.
    ASSERT_EQ(loopback.dropTcpFrom(*port), "");
    ASSERT_TRUE(app.await([](const json& s) { return s["screen"].value("source", "") == phone_texts::viaRecord; }, 20s))
        << app.state().dump();
    const Seen record = watchFor(app, 32s);
    // The date on screen counts as the first, and 32 s at one upload every 10 s add about three
    // more, so 4 are expected, give or take one.
    ASSERT_GE(record.dates.size(), 3u) << "new snapshots from the record";
    EXPECT_LE(record.dates.size(), 5u);
    // Each one the snapshot of the computer's next live upload, 10 s after the one before.
    for (size_t i = 2; i < record.dates.size(); ++i) {
        // The loop starts at index 2 because the first date was already on screen when the watch
        // began, and its distance from the next is not judged. With four dates, the gaps from 1 to
        // 2 and from 2 to 3 are checked. They are taken from the snapshots' own dates, so the 200
        // ms sampling does not blur them.
        const double gap = secondsSince1970(parseIso8601(record.dates[i].second).value()) -
                           secondsSince1970(parseIso8601(record.dates[i - 1].second).value());
        EXPECT_GE(gap, 8.0) << record.dates[i].second;
        EXPECT_LE(gap, 14.0) << record.dates[i].second;
    }
    EXPECT_EQ(record.sources, std::set<std::string>{phone_texts::viaRecord});
    grab(app, "computer-record-portrait-light");
    ASSERT_TRUE(app.ask("dark 1").value("ok", false));
    std::this_thread::sleep_for(500ms);
    grab(app, "computer-record-portrait-dark");
    ASSERT_TRUE(app.ask("dark 0").value("ok", false));

    // Left: "until" is no longer renewed, and the computer leaves live mode after it.
    ASSERT_TRUE(app.tap("back"));
    // The default is true, so a screen without the field counts as still shown and cannot pass for
    // one that was left.
    ASSERT_TRUE(app.await([](const json& s) { return !s["screen"].value("shown", true); }, 5s));
    std::this_thread::sleep_for(1s);
    // Read only after a pause of a second, so that a renewal already on its way when the screen
    // was left can still land. The same value is compared again at the end.
    const auto until = path.viewerUntil(macID);
    ASSERT_TRUE(until);
    // One second of slack on top of the 20 s.
    EXPECT_LE(*until - path.serverNow(), 21.0) << "renewed 20 s ahead at most";
    // The computer listens only while live, so the loss of its listening port is the sign that it
    // left live mode.
    ASSERT_TRUE(eventually([&] { return !testing::onlyListeningPort(computer.kelvora->pid()); }, 45s))
        << computer.kelvora->output();
    const testing::Moment closed = path.serverNow();
    // It must not leave early: with until at 100 s, a port seen closed at 99.5 s or later passes.
    // Both times are the server's, so the clocks of the two sides do not matter.
    EXPECT_GE(closed, *until - 0.5);
    EXPECT_EQ(path.viewerUntil(macID), until) << "nothing renews after leaving";

    // No secret in what it printed or in any file of its own outside the credential store.
    const auto login = CloudAccount::login(path.account(), std::string(password));
    ASSERT_TRUE(login);
    PhoneCloud cloud(*login);
    const auto status = cloud.status(macID);
    // The LAN key is fetched from the computer's record with the account's own login, because the
    // test has no other way to know which key to search for.
    ASSERT_TRUE(status && status->lanKey);
    std::string lanKeyHex;
    for (const uint8_t byte : *status->lanKey) {
        // Two hexadecimal digits and the terminating zero: the byte 0x5a gives "5a", and 0x07
        // gives "07".
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        lanKeyHex += two;
    }
    // The keys are listed in the text forms they could be printed in: both in base64, and the LAN
    // key in hexadecimal as well.
    const std::vector<std::string> secrets{password, path.server().serverPassword(TestRole::alice),
                                           CloudField::base64(login->key.bytes()), CloudField::base64(*status->lanKey),
                                           lanKeyHex};
    // The app is ended before its output and files are read, so neither can change during the
    // search.
    app.process().terminate();
    app.process().finish();
    EXPECT_EQ(app.process().output().find("qrc:/"), std::string::npos) << "the pages warn of nothing";
    const std::filesystem::path credentialStore = app.home() / "data" / "kelvora";
    // The output is entry 0 and the files follow in order, so texts[i] belongs to files[i - 1] in
    // the failure message.
    std::vector<std::string> texts{app.process().output()};
    const auto files = filesUnder(app.home(), credentialStore);
    // With no files at all the search below would pass without having looked at anything.
    EXPECT_FALSE(files.empty());
    for (const auto& file : files) texts.push_back(fileText(file));
    for (size_t i = 0; i < texts.size(); ++i) {
        for (const auto& secret : secrets) {
            EXPECT_EQ(texts[i].find(secret), std::string::npos) << (i == 0 ? "output" : files[i - 1]);
        }
    }
    // What it keeps of the account: the server in the preferences, the password in the store.
    EXPECT_NE(fileText(app.home() / "config" / "kelvora-phone" / "preferences.json").find("cloudAccount"),
              std::string::npos);
    // The counterpart of the search above: the password must be in at least one file of the store,
    // which also shows that the store left out of that search is the right folder.
    bool stored = false;
    for (const auto& file : std::filesystem::directory_iterator(credentialStore))
        stored = stored || fileText(file.path()).find(password) != std::string::npos;
    EXPECT_TRUE(stored) << "the password is kept in the credential store";
}

// A LAN peer that answers each connection in the next of its hostile ways.
class HostileLanPeer {
public:
    explicit HostileLanPeer(const SymmetricKey& key) : key_(key), thread_([this] { serve(); }) {}
    ~HostileLanPeer() {
        // The flag is set before the join, or the thread would not end. serve() looks at it at
        // least every 100 ms while no one connects, and the long silence in answer() looks at it
        // as often.
        stopping_ = true;
        thread_.join();
    }
    uint16_t port() const { return listener_.port(); }
    int served() const { return served_; }

private:
    void serve() {
        while (!stopping_) {
            pollfd wait{listener_.descriptor(), POLLIN, 0};
            // The wait is short so that stopping_ is looked at again even if no connection comes.
            if (::poll(&wait, 1, 100) <= 0) continue;
            const int client = ::accept4(listener_.descriptor(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // The connection's number picks the answer: the first gets way 0, the sixth way 5, and
            // the seventh way 0 again. The count goes up before the answer is sent, so served()
            // includes a connection still being answered.
            answer(client, served_++ % 6);
            ::close(client);
        }
    }
    // The result is ignored, since the app may already have closed its end, and MSG_NOSIGNAL keeps
    // that from ending the test program.
    void send(int client, const Bytes& bytes) { ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    Bytes sealedFrame(const std::string& text) {
        // Sealed with the key the app also holds, so the box opens and the trouble lies in the
        // text inside. Without that, ways 2 to 4 would all stop at the box, as way 1 does.
        return MacLinkFrameDecoder::frame(MacLinkCrypto::seal(Bytes(text.begin(), text.end()), key_));
    }
    void answer(int client, int way) {
        switch (way) {
            case 0: send(client, {0xff, 0xff, 0xff, 0xff, 1, 2, 3}); break;            // a frame larger than any
            case 1: send(client, MacLinkFrameDecoder::frame(Bytes(64, 0x41))); break;  // a box that does not open
            case 2: send(client, sealedFrame("not json")); break;
            // 200000 arrays opened and none closed, which would exhaust the stack of a parser that
            // recurses for each level.
            case 3: send(client, sealedFrame(std::string(200000, '['))); break;
            case 4: send(client, sealedFrame(R"({"snapshot": {"date": 7, "cpuUsage": "x"}, "history": {}})")); break;
            case 5: {  // a partial frame, then silence
                send(client, {0, 0, 1, 0, 9});
                // Up to 40 waits of 100 ms, so 4 s of silence, cut short when the peer is being
                // destroyed.
                for (int i = 0; i < 40 && !stopping_; ++i) std::this_thread::sleep_for(100ms);
                break;
            }
        }
        std::this_thread::sleep_for(50ms);
    }

    SymmetricKey key_;
    testing::SilentListener listener_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
    // Declared last, because the thread starts in the constructor and at once uses the listener,
    // the flag and the counter, which must exist by then.
    std::thread thread_;
};

// Records someone holding the account wrote, and a LAN peer that speaks no
// proper word: the app shows what it can read and keeps answering.
TEST(PhoneAppEndToEnd, HostileRecordsAndLanPeersNeitherCrashNorHangIt) {
    SKIP_WITHOUT_DISPLAY_OR_NETWORK();
    testing::PrivatePostgres& server = testing::PrivatePostgres::shared();
    server.clearData();
    const std::string password = server.password(TestRole::alice);
    const SymmetricKey key =
        MacLinkCrypto::deriveAccountKey(password, testing::PrivatePostgres::roleName(TestRole::alice));
    // Goes into each status record and also into the peer, so that the frames the peer seals can
    // be opened by the app.
    const Bytes lanKey(32, 0x5a);
    // One deadline for the connection and for each save, the late one included. The deletion near
    // the end comes after several long watches and so takes a new one of 30 s.
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    const auto database =
        platform::connectToDatabase({server.connectionString(TestRole::alice), std::nullopt}, deadline);
    database->query("INSERT INTO kelvora.zones (zone_name) VALUES ($1) ON CONFLICT DO NOTHING", {MacLinkRecords::zone},
                    deadline);
    // The computer's subscription, which makes the server push its zone's changes.
    database->query("SELECT kelvora.put_subscription($1, $2)", {MacLinkRecords::subscriptionID, MacLinkRecords::zone},
                    deadline);
    // Names the zone, record and field a value is encrypted for, so a value made for a test record
    // is bound to the place it is saved in.
    const auto place = [](const std::string& record, const char* field) {
        return CloudField::place(MacLinkRecords::zone, record, field);
    };
    const auto save = [&](const std::string& macID, const std::string& name, const Bytes& payload,
                          std::optional<std::string> alerts, const std::function<void(json&)>& spoil) {
        MacLinkCloud::Status status{macID, payload,          10,    std::chrono::system_clock::now(),
                                    name,  "Mac\xff\x1b[2J", lanKey};
        // Starts from a well-formed record so that only the chosen part is bad. The alerts text is
        // then encrypted as it stands, without being checked as JSON, and spoil comes last so that
        // it can replace any field, alerts included.
        json fields = MacLinkRecords::statusFields(status, key);
        if (alerts) fields["alerts"] = CloudField::encrypted(*alerts, key, place(macID, "alerts"));
        if (spoil) spoil(fields);
        PostgresRecords::save(*database, macID, MacLinkRecords::statusType, fields, deadline);
    };
    const auto bytesOf = [](const std::string& text) { return Bytes(text.begin(), text.end()); };
    MacPayload good;
    good.snapshot.date = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    good.snapshot.cpuUsage = 0.5;
    good.snapshot.memoryUsed = 1;
    good.snapshot.memoryTotal = 4;
    save("MAC-GOOD", "Good", good.jsonData(),
         R"([{"rule": "cpuTemperature", "value": 97, "threshold": 90, "since": "2026-12-24T05:00:00Z"}])", {});
    // The name carries a terminal title sequence, markup, a right-to-left override and 20000
    // letters. The payload is not JSON, and the alerts are 100000 arrays opened without an end.
    save("MAC-ESC", "\x1b]0;owned\x07<b>bold</b>\u202e" + std::string(20000, 'A'), bytesOf("not json"),
         std::string(100000, '['), {});
    // Here the payload is the deeply nested one, and the alerts are valid JSON but an object where
    // a list belongs.
    save("MAC-DEEP", "Deep", bytesOf(std::string(100000, '[')), "{\"rule\": 1}", {});
    save("MAC-SHAPES", "Shapes", good.jsonData(), std::nullopt, [&](json& fields) {
        // The good payload and name were written by save; from here on each is replaced by a value
        // of the wrong kind, such as a number for the name or a word for the date.
        fields["name"] = {{"int", 5}};
        fields["updatedAt"] = {{"date", "yesterday"}};
        fields["payload"] = {{"bytes", "!!"}};
        // Encrypted correctly for its own place, so it can be opened and only its length is wrong:
        // 16 bytes, where the other records have 32.
        fields["lanKey"] = CloudField::encrypted(Bytes(16, 1), key, place("MAC-SHAPES", "lanKey"));
        fields["alerts"] = {{"string", "[]"}};  // in the clear: not the computer's
    });

    // Declared before the app, so it is destroyed after it and keeps its port for as long as this
    // app runs.
    const HostileLanPeer peer(MacLinkCrypto::makeKey(lanKey));
    PhoneApp app({"--host", "127.0.0.1", "--port", std::to_string(peer.port())});
    // A wrong password gets the computer's short text for a refused login, and nothing is kept.
    ASSERT_TRUE(app.type("server", server.connectionStringWithoutPassword(TestRole::alice)));
    ASSERT_TRUE(app.type("password", "not the password"));
    ASSERT_TRUE(app.tap("signIn"));
    ASSERT_TRUE(app.await([](const json& s) { return s.value("message", "") == cloud_texts::iCloudSignedOut; }, 60s))
        << app.state().dump();
    // The default is true, so an answer without the field fails the check.
    EXPECT_FALSE(app.state().value("signedIn", true));
    grab(app, "sign-in-refused-portrait-light");
    EXPECT_FALSE(std::filesystem::exists(app.home() / "config" / "kelvora-phone" / "preferences.json"));

    ASSERT_TRUE(app.type("password", password));
    ASSERT_TRUE(app.tap("signIn"));
    json listed;
    ASSERT_TRUE(app.await(
        [&](const json& state) {
            listed = state;
            return state["computers"].size() == 4;
        },
        60s))
        << listed.dump() << app.process().output();
    grab(app, "list-hostile-portrait-light");
    // Keyed by macID, so the checks below do not depend on the order of the list.
    std::map<std::string, json> rows;
    for (const json& row : listed["computers"]) rows[row["macID"]] = row;
    EXPECT_TRUE(rows["MAC-ESC"]["name"].get<std::string>().starts_with("\\x1b]0;owned\\x07<b>bold</b>"))
        << "control characters seen, markup as text";
    // The byte 0xff is not valid in UTF-8 and comes out as the replacement character U+FFFD. The
    // escape byte 0x1b comes out as the four visible characters \x1b, and the rest stays as it
    // was.
    EXPECT_EQ(rows["MAC-ESC"]["model"], "Mac\ufffd\\x1b[2J");
    EXPECT_EQ(rows["MAC-SHAPES"]["name"], phone_texts::unreadableName);
    EXPECT_EQ(rows["MAC-SHAPES"]["updated"], "更新日時が読めません");
    // A computer added later comes in by the account's push, without asking.
    save("MAC-LATE", "Late", good.jsonData(), std::nullopt, {});
    // The late record makes five. The test taps nothing in between, so the row has to arrive by
    // itself.
    ASSERT_TRUE(app.await([](const json& state) { return state["computers"].size() == 5; }, 15s)) << app.state().dump();

    for (const char* macID : {"MAC-ESC", "MAC-DEEP", "MAC-SHAPES", "MAC-GOOD"}) {
        SCOPED_TRACE(macID);
        ASSERT_TRUE(app.tap(std::string("computer-") + macID)) << app.process().output();
        ASSERT_TRUE(app.await([](const json& s) { return s["screen"].value("shown", false); }, 10s));
        const Seen seen = watchFor(app, 8s);
        // A source of viaLan would mean that one of the peer's bad answers had been taken for a
        // payload.
        EXPECT_EQ(seen.sources.count(phone_texts::viaLan), 0u) << "no payload came over the LAN";
        if (std::string(macID) == "MAC-GOOD") {
            const json screen = app.state()["screen"];
            EXPECT_EQ(screen["source"], phone_texts::viaRecord);
            EXPECT_EQ(screen["alerts"], json::array({"CPU温度が高くなっています：97°（しきい値 90°）"}));
            // The first gauge is the good payload's cpuUsage of 0.5.
            EXPECT_EQ(screen["gauges"][0], "50%");
            grab(app, "computer-alert-portrait-light");
            // Its record deleted while shown: the screen says so.
            database->query("SELECT kelvora.delete_record($1, $2)", {MacLinkRecords::zone, "MAC-GOOD"},
                            std::chrono::steady_clock::now() + 30s);
            EXPECT_TRUE(app.await(
                [](const json& s) { return s["screen"].value("source", "") == phone_texts::computerGone; }, 20s))
                << app.state().dump();
        } else {
            // None of these three has alerts that can be used: one is endless nesting, one an
            // object, and one a list in plain text, which must not be taken as the computer's.
            EXPECT_EQ(app.state()["screen"]["alerts"], json::array());
        }
        ASSERT_TRUE(app.tap("back"));
        ASSERT_TRUE(app.await([](const json& s) { return !s["screen"].value("shown", true); }, 10s));
        std::this_thread::sleep_for(1s);  // the page's transition takes no taps
    }
    // Without this the checks on viaLan would also pass if the app had not tried the LAN at all.
    EXPECT_GE(peer.served(), 2) << "the app tried the LAN peer";
    EXPECT_TRUE(app.state().value("signedIn", false)) << "still answering";
    app.process().terminate();
    // 128 plus SIGTERM is 143. A segmentation fault would give 128 plus 11, or 139, so the two
    // cannot be confused.
    EXPECT_EQ(app.process().finish(), 128 + SIGTERM)
        << "ended by the signal, not by a fault: " << app.process().output();

    // Started again, it signs in with what it kept, and nothing is typed.
    PhoneApp again({}, app.homeFolder());
    // Five records were saved and MAC-GOOD was deleted, which leaves four.
    EXPECT_TRUE(
        again.await([](const json& s) { return s.value("signedIn", false) && s["computers"].size() == 4; }, 60s))
        << again.state().dump() << again.process().output();
}

}  // namespace
}  // namespace kelvora
