// An alert on its way to the phone between real processes: kelvora, signed in
// to the private PostgreSQL server, replays a recorded laptop whose CPU gets
// hot; the status record carries the alert, sealed, at once rather than at the
// next interval, and kelvora-phone cloud status prints it.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/time_point.h"
#include "support/file_contents.h"
#include "support/postgres/phone_path.h"
#include "support/temp_folder.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::eventually;
using testing::Moment;

namespace fs = std::filesystem;

class AlertsEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        path_.server().clearData();
        ASSERT_TRUE(path_.signIn());
        // Samples every 2 s; the link's own interval stays 5 minutes.
        std::ifstream in(path_.preferencesFile());
        nlohmann::json preferences = nlohmann::json::parse(in);
        preferences["interval"] = 2;
        testing::writeFile(path_.preferencesFile(), preferences.dump());
        fs::copy(KELVORA_SOURCE_DIR "/tests/fixtures/sysroots/intel-hybrid-laptop", root(),
                 fs::copy_options::recursive);
        setCPU(60);
    }

    fs::path root() const { return machine_.path() / "root"; }
    void setCPU(int celsius) const {
        for (const auto& entry : fs::directory_iterator(root() / "sys/class/hwmon/hwmon3"))
            if (entry.path().filename().string().ends_with("_input"))
                testing::writeFile(entry.path(), std::to_string(celsius * 1000) + "\n");
    }

    // kelvora-phone cloud status, as the phone's user runs it.
    std::string phoneStatus(const std::string& macID) const {
        ChildProcess status({KELVORA_PHONE, "cloud", "status", path_.account(), "--mac-id", macID},
                            path_.options(path_.server().password(testing::TestRole::alice) + "\n"));
        EXPECT_EQ(status.finish(60s), 0) << status.output();
        return status.output();
    }

    std::string statusFields(const std::string& macID) const {
        return path_.sql("SELECT fields::text FROM kelvora.records WHERE record_name = $1", {macID}).value(0, 0);
    }

    testing::PhonePath path_{KELVORA_EXECUTABLE, KELVORA_PHONE, false};
    testing::TempFolder machine_;
};

TEST_F(AlertsEndToEnd, ANewAlertUploadsAtOnceSealedAndThePhonePrintsIt) {
    const auto computer = path_.startComputer({"KELVORA_SYSROOT=" + root().string()});
    const std::string& macID = computer.macID;
    ASSERT_FALSE(macID.empty()) << computer.kelvora->output();
    EXPECT_NE(phoneStatus(macID).find("alerts: none\n"), std::string::npos);
    const Moment firstUpload = path_.modifiedAt(macID).value();

    setCPU(97);
    const auto alertUpload = path_.nextUpload(macID, firstUpload, 10s);
    ASSERT_TRUE(alertUpload) << "no upload before the 5-minute interval" << computer.kelvora->output();

    const std::string printed = phoneStatus(macID);
    std::smatch alert;
    ASSERT_TRUE(std::regex_search(
        printed, alert,
        std::regex(R"(\nalert: cpuTemperature 97(\.0)? \(threshold 90\) since (\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)\n)")))
        << printed;
    const auto since = parseIso8601(alert[2].str());
    ASSERT_TRUE(since);
    // Fired on a sample, uploaded after a network sample, a second's wait and a full one.
    EXPECT_LT(*alertUpload - secondsSince1970(*since), 5.0) << printed;
    EXPECT_GE(*alertUpload - secondsSince1970(*since), 0.0) << printed;

    // The server holds the alert sealed, like the other private fields.
    const std::string fields = statusFields(macID);
    EXPECT_NE(fields.find("\"alerts\""), std::string::npos) << fields;
    EXPECT_EQ(fields.find("cpuTemperature"), std::string::npos) << fields;

    // Still hot: it stays in the record, and no further upload comes early.
    EXPECT_FALSE(path_.nextUpload(macID, *alertUpload, 8s));
}

}  // namespace
}  // namespace kelvora
