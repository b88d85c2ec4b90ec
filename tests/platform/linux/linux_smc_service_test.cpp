/*
 * Checks the SMC service that stands in for Apple's controller on Linux, mostly through SMCReader.
 * VirtualSMCTest covers keys made up from hwmon fans and power figures; AppleSMCConnection is then
 * driven by an in-memory key list that counts its reads; AppleSMCSensorsTest covers the applesmc
 * driver's folder. What the tree holds when reader() runs decides which source serves the keys:
 * the driver's key interface, its sensor files, or hwmon. Values are read again on each call, so
 * several tests rewrite a file under a reader that is already open.
 */
#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "platform/linux/linux_machine.h"
#include "platform/linux/smc/applesmc_connection.h"
#include "readers/smc_reader.h"
#include "support/file_contents.h"
#include "support/sysroot_tree.h"

namespace kelvora::platform {
namespace {

using kelvora::testing::SysrootTree;

class VirtualSMCTest : public ::testing::Test {
protected:
    void write(const std::string& path, const std::string& text) { tree.write(path, text + "\n"); }
    std::unique_ptr<SMCReader> reader() {
        // The service is kept in the fixture, so it outlives the call that made the reader;
        // calling reader() again replaces it.
        service = linux_machine::makeSMCService(tree.sysroot());
        return SMCReader::create(*service);
    }
    void battery(const std::string& status) {
        write("/sys/class/power_supply/AC/type", "Mains");
        write("/sys/class/power_supply/BAT0/type", "Battery");
        write("/sys/class/power_supply/BAT0/status", status);
        // Power files count in millionths of a watt, so this is 8.25 W.
        write("/sys/class/power_supply/BAT0/power_now", "8250000");
    }

    SysrootTree tree;
    std::shared_ptr<SMCService> service;
};

TEST_F(VirtualSMCTest, NoFanAndNoPowerSourceMeansNoSMC) {
    write("/sys/class/hwmon/hwmon0/name", "coretemp");
    write("/sys/class/hwmon/hwmon0/temp1_input", "50000");
    write("/sys/class/power_supply/AC/type", "Mains");
    write("/sys/class/power_supply/BAT0/type", "Battery");  // no power_now
    // A temperature by itself is no reason for an SMC, and a battery that does not report its
    // power is no power source, so there is no reader at all.
    EXPECT_EQ(reader(), nullptr);
}

TEST_F(VirtualSMCTest, FansAreNumberedAcrossChipsInChipOrder) {
    write("/sys/class/hwmon/hwmon10/name", "nct6798");
    write("/sys/class/hwmon/hwmon10/fan2_input", "1100");
    write("/sys/class/hwmon/hwmon10/fan1_input", "850");
    write("/sys/class/hwmon/hwmon2/name", "amdgpu");
    write("/sys/class/hwmon/hwmon2/fan1_input", "1200");
    write("/sys/class/hwmon/hwmon2/fan1_max", "3300");
    write("/sys/class/hwmon/hwmon2/temp1_input", "52000");
    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    auto fans = smc->readFans();
    EXPECT_EQ(fans.count, 3);
    // hwmon2 precedes hwmon10 by number, so its fan becomes fan 0, and fan1 and fan2 of hwmon10
    // become fans 1 and 2. Only the first has a maximum file; the others carry none rather than
    // zero.
    EXPECT_EQ(fans.fans, (std::vector<FanReading>{{1200, 3300}, {850, std::nullopt}, {1100, std::nullopt}}));
    EXPECT_EQ(smc->readValue("F0Mx"), 3300);
    EXPECT_EQ(smc->readPower(), std::nullopt);
    EXPECT_TRUE(smc->readAllTemperatures().empty());  // temperatures come through the HID path
    // The count includes #KEY itself, and a maximum key exists just for the fan that has a
    // maximum.
    EXPECT_EQ(smc->readValue("#KEY"), 6);             // #KEY, FNum, F0Ac, F0Mx, F1Ac, F2Ac
}

TEST_F(VirtualSMCTest, UnreadableOrSleepingFansAreLeftOutButCounted) {
    write("/sys/class/hwmon/hwmon0/name", "amdgpu");
    write("/sys/class/hwmon/hwmon0/fan1_input", "1200");
    write("/sys/class/hwmon/hwmon0/device/power/runtime_status", "suspended");
    write("/sys/class/hwmon/hwmon1/name", "thinkpad");
    write("/sys/class/hwmon/hwmon1/fan1_input", "-");
    // A negative speed is refused although it is a well-formed number.
    write("/sys/class/hwmon/hwmon1/fan2_input", "-20");
    write("/sys/class/hwmon/hwmon1/fan3_input", "2650");
    auto fans = reader()->readFans();
    // The count stays at four, one on the sleeping chip and three on the other, while the list
    // holds just the fan that could be read.
    EXPECT_EQ(fans.count, 4);
    EXPECT_EQ(fans.fans, (std::vector<FanReading>{{2650, std::nullopt}}));
}

TEST_F(VirtualSMCTest, PowerFromThePowerMeterAverageThenItsInput) {
    battery("Discharging");
    write("/sys/class/hwmon/hwmon0/name", "power_meter");
    write("/sys/class/hwmon/hwmon0/power1_average", "41500000");
    write("/sys/class/hwmon/hwmon0/power1_input", "40000000");
    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    // The meter is preferred to the battery, which offers 8.25 W at the same time.
    EXPECT_EQ(smc->readPower(), 41.5);
    // The fallback is chosen on each read: the same reader moves on to the input file once the
    // average no longer parses.
    write("/sys/class/hwmon/hwmon0/power1_average", "garbage");
    EXPECT_EQ(smc->readPower(), 40.0);
    // A power source is enough for an SMC to exist, even with no fan.
    EXPECT_EQ(smc->readFans().count, 0);
}

TEST_F(VirtualSMCTest, PowerFromTheBatteryOnlyWhileDischarging) {
    battery("Discharging");
    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    EXPECT_EQ(smc->readPower(), 8.25);
    write("/sys/class/power_supply/BAT0/status", "Charging");
    // The status is looked at on each read, so charging makes the figure absent and discharging
    // brings it back without a new reader.
    EXPECT_EQ(smc->readPower(), std::nullopt);
    write("/sys/class/power_supply/BAT0/status", "Discharging");
    write("/sys/class/power_supply/BAT0/power_now", "2000000000");  // 2000 W is not plausible
    EXPECT_EQ(smc->readPower(), std::nullopt);
}

TEST_F(VirtualSMCTest, PowerComesFromTheSystemBatteryNotAPeripheral) {
    // A discharging headset sorts first and reports its own power; the machine's battery is BAT1.
    write("/sys/class/power_supply/AAA-headset/type", "Battery");
    write("/sys/class/power_supply/AAA-headset/scope", "Device");
    write("/sys/class/power_supply/AAA-headset/status", "Discharging");
    write("/sys/class/power_supply/AAA-headset/power_now", "300000");
    write("/sys/class/power_supply/BAT1/type", "Battery");
    write("/sys/class/power_supply/BAT1/status", "Discharging");
    write("/sys/class/power_supply/BAT1/power_now", "8250000");
    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    // Taking the first battery by name would have given the headset's 0.3 W.
    EXPECT_EQ(smc->readPower(), 8.25);
}

// The driver's key interface, simulated: a list of keys reached by index.
struct FakeAppleSMCKeys : AppleSMCKeys {
    struct Key {
        std::string name;
        Info info;
        std::vector<uint8_t> data;
    };
    std::vector<Key> keys;
    // These two counters let a test tell walking the index apart from reading values.
    int nameReads = 0;
    int dataReads = 0;

    void add(const std::string& name, const std::string& type, std::vector<uint8_t> data) {
        Key key;
        key.name = name;
        key.info.type = type;
        // The size is taken before the bytes are moved into the key, as a moved-from vector no
        // longer promises its old length.
        key.info.size = static_cast<uint32_t>(data.size());
        key.data = std::move(data);
        keys.push_back(std::move(key));
    }

    std::optional<uint32_t> count() override { return static_cast<uint32_t>(keys.size()); }
    std::optional<std::string> name(uint32_t i) override {
        // Counted before the range check, so a request past the end would show up as well.
        ++nameReads;
        // An index past the end gives no value, as in info() and data().
        return i < keys.size() ? std::optional(keys[i].name) : std::nullopt;
    }
    std::optional<Info> info(uint32_t i) override {
        return i < keys.size() ? std::optional(keys[i].info) : std::nullopt;
    }
    std::optional<std::vector<uint8_t>> data(uint32_t i) override {
        ++dataReads;
        return i < keys.size() ? std::optional(keys[i].data) : std::nullopt;
    }
};

struct FixedService : SMCService {
    std::unique_ptr<SMCConnection> connection;
    // The connection is handed over once; after that the member is null, and so is the result of a
    // second open.
    std::unique_ptr<SMCConnection> open() override { return std::move(connection); }
};

TEST(AppleSMCConnection, ServesTheReaderFromTheKeyIndex) {
    auto keys = std::make_unique<FakeAppleSMCKeys>();
    // An sp78 value is a signed fixed-point number in 1/256 degree steps: 0x3480 is 13440, and
    // 13440 / 256 = 52.5.
    keys->add("TC0P", "sp78", {0x34, 0x80});
    keys->add("FNum", "ui8 ", {1});
    // An fpe2 value has two fraction bits: 0x1F40 is 8000, and 8000 / 4 = 2000 rpm.
    keys->add("F0Ac", "fpe2", {0x1F, 0x40});
    keys->add("TB0T", "sp78", {0x1E, 0x00});
    keys->add("TG0P", "ui8 ", {60});  // a T key of another type
    // Ownership moves into the connection below, so this plain pointer is kept to read the
    // counters; it is valid only while the connection lives.
    auto* fake = keys.get();
    FixedService service;
    service.connection = std::make_unique<AppleSMCConnection>(std::move(keys));
    auto smc = SMCReader::create(service);
    EXPECT_EQ(fake->nameReads, 5);  // the index is walked when the connection opens

    for (int sample = 1; sample <= 2; ++sample) {
        EXPECT_EQ(smc->readAllTemperatures(),
                  (std::vector<SensorReading>{{"TC0P", 52.5, TempSource::smc}, {"TB0T", 30.0, TempSource::smc}}));
        EXPECT_EQ(fake->nameReads, 5);           // and never again
        // Two of the five keys are sp78 temperatures, so each sample costs two data reads. The
        // total being exactly 2 after the first sample also shows that opening the connection read
        // no values.
        EXPECT_EQ(fake->dataReads, 2 * sample);  // a sample reads its keys' values only
    }
    auto fans = smc->readFans();
    EXPECT_EQ(fans.count, 1);
    EXPECT_EQ(fans.fans, (std::vector<FanReading>{{2000, std::nullopt}}));
    EXPECT_EQ(smc->readValue("XXXX"), std::nullopt);
}

// Only root may write key_at_index; everyone else is served from the driver's
// sensor files, which sit in its device folder.
class AppleSMCSensorsTest : public VirtualSMCTest {
protected:
    void SetUp() override {
        write(device + "name", "applesmc");
        write(device + "key_count", "1");
        write(device + "key_at_index_name", "TC0P");
        write(device + "key_at_index_type", "sp78");
        write(device + "key_at_index_data_length", "2");
        // Written directly to the tree, because write() would add a newline and make the two-byte
        // value three bytes long.
        tree.write(device + "key_at_index_data", std::string("\x34\x80", 2));
    }
    void temp(int n, const std::string& label, const std::string& input) {
        // Without a label the sensor has no key name to be served under.
        if (!label.empty()) write(device + "temp" + std::to_string(n) + "_label", label);
        write(device + "temp" + std::to_string(n) + "_input", input);
    }

    const std::string device = "/sys/devices/platform/applesmc.768/";
};

TEST_F(AppleSMCSensorsTest, KeysComeFromTheSensorFilesWhereTheKeyInterfaceCannotBeWritten) {
    // key_at_index cannot be opened for writing: here it is missing, as it is
    // read-only to a normal user (the end-to-end replay runs that as nobody).
    write(device + "fan1_input", "2160");
    write(device + "fan1_max", "6156");
    write(device + "fan2_input", "1800");
    temp(1, "TB0T", "31000");
    temp(2, "TC0P", "58250");
    temp(3, "TG0P", "52000");
    temp(4, "TC0E", "garbage");
    temp(5, "", "40000");       // no key name
    temp(6, "TC0PX", "40000");  // not a key name
    battery("Discharging");
    write("/sys/class/hwmon/hwmon0/name", "nct6798");  // not the SMC's fan
    write("/sys/class/hwmon/hwmon0/fan1_input", "850");

    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    auto fans = smc->readFans();
    // Only the driver's two fans count; the hwmon chip's fan at 850 is not added to them.
    EXPECT_EQ(fans.count, 2);
    EXPECT_EQ(fans.fans, (std::vector<FanReading>{{2160, 6156}, {1800, std::nullopt}}));
    // The battery still supplies the power figure, next to the driver's own sensors.
    EXPECT_EQ(smc->readPower(), 8.25);
    // Sensors follow their file numbers, in thousandths of a degree: 58250 is 58.25. Those with an
    // unreadable value, no label or a five-letter label are left out.
    EXPECT_EQ(smc->readAllTemperatures(),
              (std::vector<SensorReading>{
                  {"TB0T", 31.0, TempSource::smc}, {"TC0P", 58.25, TempSource::smc}, {"TG0P", 52.0, TempSource::smc}}));
    // The key names classify as the SMC's own: an ordinary sample reads the CPU keys, then the GPU's.
    EXPECT_EQ(smc->readTemperatures(false, false), (std::vector<SensorReading>{{"TC0P", 58.25, TempSource::smc}}));
    // The second argument brings in the GPU key; TB0T stays out in both calls, though the full
    // list above has it.
    EXPECT_EQ(smc->readTemperatures(false, true),
              (std::vector<SensorReading>{{"TC0P", 58.25, TempSource::smc}, {"TG0P", 52.0, TempSource::smc}}));
}

TEST_F(AppleSMCSensorsTest, AppleSMCDriverFilesAreUsedWhereLoaded) {
    // The presence of this file is what selects the key interface; SetUp leaves it out.
    write(device + "key_at_index", "0");
    write(device + "fan1_input", "2160");  // the key interface answers, not the sensor files
    temp(1, "TC0P", "58250");
    write("/sys/class/hwmon/hwmon0/name", "nct6798");
    write("/sys/class/hwmon/hwmon0/fan1_input", "850");

    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    // 52.5 comes from the key's data bytes; the sensor file would have given 58.25.
    EXPECT_EQ(smc->readAllTemperatures(), (std::vector<SensorReading>{{"TC0P", 52.5, TempSource::smc}}));
    EXPECT_EQ(smc->readValue("#KEY"), 1);  // from key_count, the index does not list it
    EXPECT_EQ(smc->readFans().count, 0);   // the driver's SMC, not the hwmon one
}

// A recorded machine holds the key files of the one key selected when it was
// recorded; replaying it, even as root, leaves every file as it was.
TEST_F(AppleSMCSensorsTest, ARecordedKeyInterfaceIsReadNeverWritten) {
    // Three keys are announced but the files describe a single one, so the count cannot be used to
    // walk the rest.
    write(device + "key_count", "3");
    write(device + "key_at_index", "1");
    const auto folder = tree.path(device);
    auto files = [&] {
        std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> found;
        // Write times are kept beside the contents, so even writing the same bytes back would be
        // noticed.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            found[entry.path().filename()] = {testing::fileContents(entry.path()), entry.last_write_time()};
        return found;
    };
    const auto recorded = files();

    auto smc = reader();
    ASSERT_NE(smc, nullptr);
    for (int sample = 0; sample < 2; ++sample)
        EXPECT_EQ(smc->readAllTemperatures(), (std::vector<SensorReading>{{"TC0P", 52.5, TempSource::smc}}));
    // The announced count is passed on as recorded, although just one key can be read.
    EXPECT_EQ(smc->readValue("#KEY"), 3);
    EXPECT_EQ(smc->readFans().count, 0);
    EXPECT_EQ(files(), recorded);
}

// SetUp's key files are present here, but without key_at_index they do not make an SMC by
// themselves.
TEST_F(AppleSMCSensorsTest, NoSensorFilesAndNoPowerSourceMeansNoSMC) { EXPECT_EQ(reader(), nullptr); }

}  // namespace
}  // namespace kelvora::platform
