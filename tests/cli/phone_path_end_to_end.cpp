// The whole way to the phone between real processes: a private PostgreSQL
// server, kelvora started normally (offscreen) after signing in, and
// kelvora-phone watching through the cloud and the LAN link. With
// KELVORA_TEST_MDNS set (inside a private network namespace with its own
// avahi-daemon) the phone finds the computer by its advertised name, as a
// real phone does; otherwise it is given the port kelvora listens on.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/postgres/phone_path.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::Moment;
using testing::onlyListeningPort;

bool nameServiceAvailable() { return std::getenv("KELVORA_TEST_MDNS") != nullptr; }

class PhonePathEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        path_.server().clearData();
        ASSERT_TRUE(path_.signIn());
    }
    void TearDown() override { path_.sql("ALTER ROLE alice CONNECTION LIMIT -1"); }

    // The computer starts, signed in, and uploads its status at once.
    testing::PhonePath::Computer runningComputer() const {
        auto computer = path_.startComputer();
        EXPECT_FALSE(computer.macID.empty()) << computer.kelvora->output();
        return computer;
    }

    testing::PhonePath path_{KELVORA_EXECUTABLE, KELVORA_PHONE, nameServiceAvailable()};
};

TEST_F(PhonePathEndToEnd, AWatchingPhoneGetsLiveFiguresUntilItStopsWatching) {
    const auto computer = runningComputer();
    const std::string& macID = computer.macID;
    ASSERT_FALSE(macID.empty());
    ChildProcess& kelvora = *computer.kelvora;
    const Moment firstUpload = path_.modifiedAt(macID).value();
    EXPECT_FALSE(onlyListeningPort(kelvora.pid())) << "no LAN server before anyone watches";

    // Without a name service the phone can only be started once the computer
    // listens, so the test writes the first viewer record itself, as the phone would.
    std::unique_ptr<ChildProcess> phone;
    if (nameServiceAvailable()) {
        phone = path_.startPhone(macID, 8);
    } else {
        path_.writeViewer(macID, "8 seconds");
    }
    std::optional<Moment> viewerWritten;
    ASSERT_TRUE(eventually([&] { return (viewerWritten = path_.modifiedAt("viewer-" + macID)).has_value(); }, 20s));

    // The push makes it upload again at once, and the LAN server starts.
    const auto liveUpload = path_.nextUpload(macID, std::max(firstUpload, *viewerWritten), 10s);
    ASSERT_TRUE(liveUpload) << kelvora.output();
    EXPECT_LT(*liveUpload - *viewerWritten, 2.0);
    std::optional<uint16_t> port;
    ASSERT_TRUE(eventually([&] { return (port = onlyListeningPort(kelvora.pid())).has_value(); }, 5s));
    if (!phone) phone = path_.startPhone(macID, 8, port);

    // While live it uploads every 10 seconds.
    const auto secondLive = path_.nextUpload(macID, *liveUpload, 15s);
    ASSERT_TRUE(secondLive);
    // The period starts when a tick ends.
    EXPECT_GE(*secondLive - *liveUpload, 9.5);
    EXPECT_LE(*secondLive - *liveUpload, 13.0);

    // Payloads every 2 seconds, a fresh snapshot about every 4.
    phone->readFor(100ms);  // what came before
    const size_t seen = phone->output().size();
    phone->readFor(9s);
    const auto dates = testing::payloadDates(phone->output().substr(seen));
    EXPECT_GE(dates.size(), 3u) << phone->output();
    EXPECT_LE(dates.size(), 7u) << phone->output();
    const std::set<std::string> distinct(dates.begin(), dates.end());
    EXPECT_GE(distinct.size(), 2u) << phone->output();
    EXPECT_LT(distinct.size(), dates.size()) << phone->output();

    // The phone stops renewing; the first tick after "until" leaves live mode
    // and closes the listener.
    phone->terminate();
    phone->finish();
    const Moment until = path_.viewerUntil(macID).value();
    ASSERT_TRUE(eventually([&] { return !onlyListeningPort(kelvora.pid()); }, 25s)) << kelvora.output();
    const Moment closed = path_.serverNow();
    EXPECT_GE(closed, until);
    EXPECT_LT(closed - until, 13.0);
}

TEST_F(PhonePathEndToEnd, WithoutPushesTheViewerIsPolledOnceAMinute) {
    const auto computer = runningComputer();
    const std::string& macID = computer.macID;
    ASSERT_FALSE(macID.empty());
    ChildProcess& kelvora = *computer.kelvora;
    // The push channel's listening connection is cut, and the account may
    // hold no second connection: every reconnection is refused.
    auto listening = [this] {
        return path_.sql("SELECT pid FROM pg_stat_activity WHERE usename = 'alice' AND query LIKE 'LISTEN%'");
    };
    ASSERT_TRUE(eventually([&] { return listening().rows() == 1; }, 10s));
    path_.sql("ALTER ROLE alice CONNECTION LIMIT 1");
    path_.sql("SELECT pg_terminate_backend($1::int)", {listening().value(0, 0)});
    const Moment cut = path_.serverNow();

    path_.writeViewer(macID, "5 minutes");
    const Moment viewerWritten = path_.modifiedAt("viewer-" + macID).value();

    // The poll finds the viewer about a minute after pushes were lost.
    const auto liveUpload = path_.nextUpload(macID, viewerWritten, 80s, 200ms);
    ASSERT_TRUE(liveUpload) << kelvora.output();
    EXPECT_EQ(listening().rows(), 0);
    EXPECT_GE(*liveUpload - cut, 50.0);
    EXPECT_LE(*liveUpload - cut, 70.0);
}

TEST_F(PhonePathEndToEnd, UploadsCarryOnAfterTheServerWasDownForAWhile) {
    const auto computer = runningComputer();
    const std::string& macID = computer.macID;
    ASSERT_FALSE(macID.empty());
    ChildProcess& kelvora = *computer.kelvora;
    // A long watch keeps it on the 10-second cadence.
    path_.writeViewer(macID, "5 minutes");
    const auto live = path_.nextUpload(macID, path_.modifiedAt("viewer-" + macID).value(), 10s);
    ASSERT_TRUE(live);

    path_.server().stop();
    std::this_thread::sleep_for(15s);  // more than one live tick fails
    path_.server().startAgain();
    path_.reconnect();
    EXPECT_TRUE(path_.nextUpload(macID, *live, 25s)) << kelvora.output();
    EXPECT_TRUE(onlyListeningPort(kelvora.pid()).has_value());
}

// The preferences file with the link switched on or off, written as a user's
// editor would: replaced by a rename, or rewritten in place.
void storeLinkEnabled(const std::filesystem::path& file, bool enabled, bool inPlace) {
    nlohmann::json values;
    std::ifstream(file) >> values;
    values["linkEnabled"] = enabled;
    if (inPlace) {
        std::ofstream(file, std::ios::trunc) << values.dump(2);
        return;
    }
    const std::filesystem::path edited = file.string() + "~";
    std::ofstream(edited) << values.dump(2);
    std::filesystem::rename(edited, file);
}

TEST_F(PhonePathEndToEnd, SwitchingTheLinkOffInThePreferencesFileDeletesTheStatusAndDisconnects) {
    auto connections = [this] { return path_.sql("SELECT query FROM pg_stat_activity WHERE usename = 'alice'"); };
    for (const bool inPlace : {false, true}) {
        SCOPED_TRACE(inPlace ? "rewritten in place" : "replaced by a rename");
        const auto computer = runningComputer();
        ASSERT_FALSE(computer.macID.empty());
        ChildProcess& kelvora = *computer.kelvora;
        // The cloud's connection and the push channel's listening one.
        ASSERT_TRUE(eventually([&] { return connections().rows() == 2; }, 10s)) << kelvora.output();

        storeLinkEnabled(path_.preferencesFile(), false, inPlace);
        EXPECT_TRUE(eventually([&] { return !path_.statusRecord() && connections().rows() == 0; }, 10s))
            << connections().rows() << " connections\n"
            << kelvora.output();
        // Nothing connects again while the link is off.
        std::this_thread::sleep_for(2s);
        EXPECT_EQ(connections().rows(), 0);
        EXPECT_FALSE(path_.statusRecord());

        kelvora.terminate();
        kelvora.finish();
        storeLinkEnabled(path_.preferencesFile(), true, false);
    }
}

}  // namespace
}  // namespace kelvora
