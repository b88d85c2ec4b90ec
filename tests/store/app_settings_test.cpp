/*
 * Checks how application settings are loaded, written, changed from outside and told to listeners,
 * first over preferences held in memory and then over a real file. A settings object reads the
 * store when it is built, so the tests make a second one over the same store to see what would be
 * loaded at the next start. Loading checks each stored value and falls back to its default; the
 * setters write what they are given. Starting at login goes to the login item instead, and its
 * failure shows up as an error text.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "platform/linux/desktop/json_preferences_file.h"
#include "platform/linux/desktop/xdg_autostart_login_item.h"
#include "store/app_settings.h"
#include "support/store_settings.h"
#include "support/temp_folder.h"
#include "support/wait_for.h"

namespace kelvora {
namespace {

using enum MenuBarItem;
using testing::InMemoryPreferences;
using Items = std::vector<MenuBarItem>;
using Strings = std::vector<std::string>;

// The member defaults are the settings' own defaults, so an expected {} means that everything
// stored was refused or missing, and a case need name only what differs.
struct Loaded {
    int interval = 5;
    TempUnit unit = TempUnit::celsius;
    Items menuItems{cpu, cpuTemp};
    bool linkEnabled = true;
    int linkIntervalMinutes = 5;

    bool operator==(const Loaded&) const = default;
};

Loaded loaded(const AppSettings& s) {
    EXPECT_EQ(s.loginError(), std::nullopt);
    return {s.interval(), s.unit(), s.menuItems(), s.linkEnabled(), s.linkIntervalMinutes()};
}

std::ostream& operator<<(std::ostream& out, const Loaded& l) {
    out << "interval " << l.interval << ", unit " << toString(l.unit) << ", items [";
    for (MenuBarItem item : l.menuItems) out << toString(item) << ' ';
    return out << "], link " << l.linkEnabled << " every " << l.linkIntervalMinutes;
}

class AppSettingsTest : public ::testing::Test {
protected:
    // Each call builds a new settings object on the same backend, so a preference reaches a second
    // object only through what the first one stored.
    std::unique_ptr<AppSettings> make() { return testing::makeSettings(backend); }
    InMemoryPreferences& stored() { return *backend.preferences; }

    testing::StoreSettingsBackend backend;
};

TEST_F(AppSettingsTest, LoadsStoredValuesAndFallsBackOnAnythingElse) {
    // The two intervals have separate sets of allowed numbers: 10 is accepted as the interval but
    // refused as the link interval, which takes 15 and 1. The menu list may hold four items here,
    // though toggling stops at three.
    const struct {
        std::string name;
        std::map<std::string, InMemoryPreferences::Value> values;
        Loaded expected;
    } cases[] = {
        {"empty", {}, {}},
        {"accepted",
         {{"interval", int64_t{10}},
          {"unit", std::string("fahrenheit")},
          {"menuItems", Strings{"fan"}},
          {"linkEnabled", false},
          {"linkIntervalMinutes", int64_t{15}}},
         {10, TempUnit::fahrenheit, {fan}, false, 15}},
        {"two and one",
         {{"interval", int64_t{2}}, {"linkIntervalMinutes", int64_t{1}}},
         {.interval = 2, .linkIntervalMinutes = 1}},
        {"interval 3", {{"interval", int64_t{3}}}, {}},
        {"link interval 10", {{"linkIntervalMinutes", int64_t{10}}}, {}},
        {"huge interval", {{"interval", int64_t{1} << 32 | 5}}, {}},
        {"kelvin", {{"unit", std::string("kelvin")}}, {}},
        {"interval as text", {{"interval", std::string("10")}}, {}},
        {"linkEnabled as text", {{"linkEnabled", std::string("false")}}, {}},
        {"unknown skipped, order kept",
         {{"menuItems", Strings{"network", "bogus", "cpu"}}},
         {.menuItems = {network, cpu}}},
        {"empty list", {{"menuItems", Strings{}}}, {.menuItems = {}}},
        {"no limit or order on load",
         {{"menuItems", Strings{"power", "fan", "cpu", "memory"}}},
         {.menuItems = {power, fan, cpu, memory}}},
        {"list of another type", {{"menuItems", std::string("cpu")}}, {}},
    };
    for (const auto& c : cases) {
        stored().values = c.values;
        EXPECT_EQ(loaded(*make()), c.expected) << c.name;
    }
}

TEST_F(AppSettingsTest, AlertRulesLoadWithinTheirLimitsAndFallBackOnAnythingElse) {
    using enum AlertRule;
    // Builds an expected value from the default rules plus the given changes, so a case states
    // only what it alters.
    const auto with = [](auto change) {
        AlertSettings alerts;
        change(alerts);
        return alerts;
    };
    // The cases sit on both sides of the limits: temperatures from 50 to 110, percentages from 1
    // to 50. 110 and 50 degrees are taken, 111 and 49 give way to the default, as do 0 and 51
    // percent. Types must match as well: a stored 0 does not count as false.
    const struct {
        std::string name;
        std::map<std::string, InMemoryPreferences::Value> values;
        AlertSettings expected;
    } cases[] = {
        {"nothing stored: every rule on", {}, {}},
        {"accepted",
         {{"alertsEnabled", false},
          {"cpuTemperatureAlertThreshold", int64_t{80}},
          {"gpuTemperatureAlertEnabled", false},
          {"memoryPressureAlertEnabled", false},
          {"diskFreeAlertThreshold", int64_t{50}},
          {"batteryAlertThreshold", int64_t{1}}},
         with([](AlertSettings& a) {
             a.enabled = false;
             a[cpuTemperature].threshold = 80;
             a[gpuTemperature].enabled = false;
             a[memoryPressure].enabled = false;
             a[diskFree].threshold = 50;
             a[battery].threshold = 1;
         })},
        {"temperature limits",
         {{"cpuTemperatureAlertThreshold", int64_t{110}}, {"gpuTemperatureAlertThreshold", int64_t{50}}},
         with([](AlertSettings& a) {
             a[cpuTemperature].threshold = 110;
             a[gpuTemperature].threshold = 50;
         })},
        {"out of range",
         {{"cpuTemperatureAlertThreshold", int64_t{111}},
          {"gpuTemperatureAlertThreshold", int64_t{49}},
          {"diskFreeAlertThreshold", int64_t{0}},
          {"batteryAlertThreshold", int64_t{51}}},
         {}},
        {"huge", {{"cpuTemperatureAlertThreshold", int64_t{1} << 32 | 90}}, {}},
        {"of another type",
         {{"alertsEnabled", std::string("false")},
          {"batteryAlertThreshold", std::string("20")},
          {"diskFreeAlertEnabled", int64_t{0}}},
         {}},
    };
    for (const auto& c : cases) {
        stored().values = c.values;
        EXPECT_TRUE(make()->alerts() == c.expected) << c.name;
    }
}

TEST_F(AppSettingsTest, AlertRulesAreWrittenUnderTheirKeysAndReadInWhenChangedOutside) {
    auto settings = make();
    int notified = 0;
    QObject::connect(settings.get(), &AppSettings::alertsChanged, [&] { ++notified; });
    AlertSettings alerts;
    alerts[AlertRule::battery] = {false, 20};
    settings->setAlerts(alerts);
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(stored().boolean("batteryAlertEnabled"), false);
    EXPECT_EQ(stored().integer("batteryAlertThreshold"), 20);
    // Only the battery rule was altered, yet the others are written too, here with the default 90.
    EXPECT_EQ(stored().integer("cpuTemperatureAlertThreshold"), 90);
    EXPECT_FALSE(stored().integer("memoryPressureAlertThreshold")) << "it has none";
    settings->setAlerts(alerts);
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(make()->alerts() == alerts);

    stored().changeOutside({{"cpuTemperatureAlertThreshold", int64_t{75}}});
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(settings->alerts()[AlertRule::cpuTemperature].threshold, 75);
}

TEST_F(AppSettingsTest, SettersWriteTypedValuesEveryTimeAndNotifyOnlyOnChange) {
    auto settings = make();
    int notified = 0;
    for (auto signal : {&AppSettings::intervalChanged, &AppSettings::unitChanged, &AppSettings::menuItemsChanged,
                        &AppSettings::linkEnabledChanged, &AppSettings::linkIntervalMinutesChanged})
        QObject::connect(settings.get(), signal, [&] { ++notified; });

    // 5 is already the value, so nothing is told, but it is written all the same. That write puts
    // the key into the store and is the first of the three counted for interval below.
    settings->setInterval(5);
    EXPECT_EQ(notified, 0);
    EXPECT_EQ(stored().writes["interval"], 1);
    EXPECT_EQ(stored().integer("interval"), 5);

    // Run twice: the first pass changes all five settings, the second assigns the same values and
    // must add writes but no signals.
    const auto assignAll = [&] {
        settings->setInterval(10);
        settings->setUnit(TempUnit::fahrenheit);
        settings->setMenuItems({gpuTemp, network});
        settings->setLinkEnabled(false);
        settings->setLinkIntervalMinutes(15);
    };
    assignAll();
    EXPECT_EQ(notified, 5);
    EXPECT_EQ(stored().integer("interval"), 10);
    EXPECT_EQ(stored().string("unit"), "fahrenheit");
    EXPECT_EQ(stored().stringArray("menuItems"), (Strings{"gpuTemp", "network"}));
    EXPECT_EQ(stored().boolean("linkEnabled"), false);
    EXPECT_EQ(stored().integer("linkIntervalMinutes"), 15);

    assignAll();
    EXPECT_EQ(notified, 5);
    for (const char* key : {"unit", "menuItems", "linkEnabled", "linkIntervalMinutes"})
        EXPECT_EQ(stored().writes[key], 2) << key;
    EXPECT_EQ(stored().writes["interval"], 3);

    // Setters take what they are given; only loading validates.
    settings->setInterval(7);
    EXPECT_EQ(settings->interval(), 7);
    EXPECT_EQ(stored().integer("interval"), 7);
    // 7 is stored but not among the intervals accepted on load, so a new object comes up with the
    // default 5.
    EXPECT_EQ(make()->interval(), 5);
}

TEST_F(AppSettingsTest, ValuesStoredByAnotherProgramAreReadInAndToldWithoutWritingBack) {
    auto settings = make();
    // Starts from values other than the defaults, so that removing the interval is a real change,
    // from 10 back to 5.
    settings->setInterval(10);
    settings->setMenuItems({cpu, fan});
    std::map<std::string, int> told;
    for (const auto& [key, signal] : {std::pair{"interval", &AppSettings::intervalChanged},
                                      {"unit", &AppSettings::unitChanged},
                                      {"menuItems", &AppSettings::menuItemsChanged},
                                      {"linkEnabled", &AppSettings::linkEnabledChanged},
                                      {"linkIntervalMinutes", &AppSettings::linkIntervalMinutesChanged}}) {
        const std::string name = key;
        QObject::connect(settings.get(), signal, [&told, name] { ++told[name]; });
    }
    // The write counts before the outside change; finding them the same afterwards proves that
    // nothing read in is written out again, which could otherwise echo between two programs.
    const auto writes = stored().writes;

    // The link switched off, the unit changed, the interval removed, the menu items as they were.
    stored().changeOutside({{"linkEnabled", false},
                            {"unit", std::string("fahrenheit")},
                            {"interval", std::nullopt},
                            {"menuItems", Strings{"cpu", "fan"}}});
    EXPECT_EQ(loaded(*settings), (Loaded{5, TempUnit::fahrenheit, {cpu, fan}, false, 5}));
    // Only real changes are told: the menu list arrives equal to the one held and the link
    // interval was not touched, so neither has an entry.
    EXPECT_EQ(told, (std::map<std::string, int>{{"interval", 1}, {"unit", 1}, {"linkEnabled", 1}}));
    EXPECT_EQ(stored().writes, writes);

    // A removed key and an unknown word both return to the default rather than keeping the last
    // good value, fahrenheit here.
    stored().changeOutside({{"menuItems", std::nullopt}, {"unit", std::string("kelvin")}});
    EXPECT_EQ(settings->menuItems(), (Items{cpu, cpuTemp}));
    EXPECT_EQ(settings->unit(), TempUnit::celsius);
}

// Adding takes two steps, append and sort, each with its own write: {power, cpu} plus gpuTemp
// becomes {power, cpu, gpuTemp}, then {cpu, gpuTemp, power}, and both differ, hence two signals. A
// fourth item is refused without a write. Removing writes once, drops every copy of the item and
// leaves the order of the rest alone.
TEST_F(AppSettingsTest, Toggle) {
    const struct {
        Items before;
        MenuBarItem item;
        Items after;
        int notifications;
        int writes;
    } cases[] = {
        {{power, cpu}, gpuTemp, {cpu, gpuTemp, power}, 2, 2},  // appended, then sorted
        {{cpu}, network, {cpu, network}, 1, 2},                // the sort changes nothing
        {{}, fan, {fan}, 1, 2},
        {{cpu, gpuTemp, power}, fan, {cpu, gpuTemp, power}, 0, 0},
        {{cpu, gpuTemp, power}, gpuTemp, {cpu, power}, 1, 1},
        {{cpu}, cpu, {}, 1, 1},
        {{cpu, fan, cpu}, cpu, {fan}, 1, 1},  // a hand-edited list with a value twice
        {{network, fan, cpu, memory}, memory, {network, fan, cpu}, 1, 1},
    };
    for (const auto& c : cases) {
        Strings names;
        for (MenuBarItem item : c.before) names.push_back(toString(item));
        stored().values = {{"menuItems", names}};
        // The counts are cleared so that each case sees only the writes of its own toggle.
        stored().writes.clear();
        auto settings = make();
        int notified = 0;
        QObject::connect(settings.get(), &AppSettings::menuItemsChanged, [&] { ++notified; });
        settings->toggle(c.item);
        EXPECT_EQ(settings->menuItems(), c.after) << toString(c.item);
        EXPECT_EQ(notified, c.notifications) << toString(c.item);
        EXPECT_EQ(stored().writes["menuItems"], c.writes) << toString(c.item);
        EXPECT_EQ(make()->menuItems(), c.after) << toString(c.item);
    }
}

TEST_F(AppSettingsTest, LaunchAtLoginSetsAndClearsTheError) {
    auto settings = make();
    int notified = 0;
    QObject::connect(settings.get(), &AppSettings::loginErrorChanged, [&] { ++notified; });

    settings->setLaunchAtLogin(true);
    EXPECT_TRUE(settings->isLaunchAtLoginEnabled());
    EXPECT_EQ(settings->loginError(), std::nullopt);
    EXPECT_EQ(notified, 0);

    backend.loginItem->fails = true;
    settings->setLaunchAtLogin(false);
    EXPECT_TRUE(settings->isLaunchAtLoginEnabled());  // as the system reports it
    EXPECT_EQ(settings->loginError(), "ログイン時の起動を変更できませんでした");
    // The same failure again leaves the same error text, so listeners are not told a second time.
    settings->setLaunchAtLogin(false);
    EXPECT_EQ(notified, 1);

    backend.loginItem->fails = false;
    settings->setLaunchAtLogin(false);
    EXPECT_FALSE(settings->isLaunchAtLoginEnabled());
    EXPECT_EQ(settings->loginError(), std::nullopt);
    EXPECT_EQ(notified, 2);
    // The registration is the system's record, not a preference.
    EXPECT_TRUE(stored().values.empty());
}

// The same settings over the real preferences file.
class AppSettingsOnFileTest : public ::testing::Test {
protected:
    std::unique_ptr<AppSettings> make() {
        // Each object gets its own preferences object, so two of them share nothing but the file.
        return std::make_unique<AppSettings>(std::make_shared<platform::JsonPreferencesFile>(file),
                                             std::make_shared<testing::FakeLoginItem>());
    }
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the next load. It does not create folders; the parent must exist.
    void write(const std::string& text) { std::ofstream(file) << text; }

    testing::TempFolder folder;
    // Built from folder, which must therefore be declared first.
    std::filesystem::path file = folder.path() / "kelvora" / "preferences.json";
};

TEST_F(AppSettingsOnFileTest, AssignmentsPersistAcrossANewInstance) {
    {
        auto settings = make();
        settings->setInterval(2);
        settings->setUnit(TempUnit::fahrenheit);
        settings->toggle(power);
        settings->setLinkEnabled(false);
        settings->setLinkIntervalMinutes(1);
    }
    EXPECT_EQ(loaded(*make()), (Loaded{2, TempUnit::fahrenheit, {cpu, cpuTemp, power}, false, 1}));
}

// The file edited by hand while the application runs: the change is read in,
// and the application's next write, of another setting, keeps it.
TEST_F(AppSettingsOnFileTest, AHandEditWhileRunningIsReadInAndSurvivesTheNextWrite) {
    auto settings = make();
    // Both values are the defaults already; the setters write them anyway, so there is a file to
    // replace.
    settings->setLinkEnabled(true);
    settings->setInterval(5);
    int linkTold = 0;
    QObject::connect(settings.get(), &AppSettings::linkEnabledChanged, [&] { ++linkTold; });

    // As an editor saves: a new file renamed over the old one.
    std::ofstream(file.string() + ".edit") << R"({"interval": 5, "linkEnabled": false, "linkIntervalMinutes": 15})";
    std::filesystem::rename(file.string() + ".edit", file);
    // The change is noticed some time after the rename, so the test has to wait for it.
    ASSERT_TRUE(testing::waitFor([&] { return !settings->linkEnabled(); }));
    EXPECT_EQ(settings->linkIntervalMinutes(), 15);
    EXPECT_EQ(linkTold, 1);

    // Writing the interval must not put back the link values from before the edit; the new object
    // reads false and 15.
    settings->setInterval(10);
    EXPECT_EQ(loaded(*make()), (Loaded{.interval = 10, .linkEnabled = false, .linkIntervalMinutes = 15}));
}

TEST_F(AppSettingsOnFileTest, StoredValuesOfAnotherTypeLoadAsDefaults) {
    // A value of the wrong type is dropped without harming its neighbours: a list with a number in
    // it is refused whole, 10.0 is not an integer, and 18446744073709551615, which is 2^64 - 1,
    // does not fit a signed 64-bit one.
    const struct {
        std::string json;
        Loaded expected;
    } cases[] = {
        {R"({"menuItems": ["cpu", 1]})", {}},
        {R"({"menuItems": ["memory", "fan"], "interval": 10.0})", {.menuItems = {memory, fan}}},
        {R"({"linkEnabled": "no", "linkIntervalMinutes": true, "unit": 1})", {}},
        {R"({"linkEnabled": false, "interval": 18446744073709551615})", {.linkEnabled = false}},
        {R"({"menuItems": {"bytes": ""}, "unit": ["fahrenheit"]})", {}},
    };
    std::filesystem::create_directories(file.parent_path());
    for (const auto& c : cases) {
        write(c.json);
        EXPECT_EQ(loaded(*make()), c.expected) << c.json;
        EXPECT_TRUE(std::filesystem::exists(file)) << "a well-formed file stays where it is";
    }
}

TEST(AppSettingsLaunchAtLogin, TheAutostartEntryFollowsTheSetting) {
    testing::TempFolder folder;
    const auto entry = folder.path() / "autostart" / "app.test.mac.desktop";
    // The running test binary, so the entry names a program that exists.
    const auto executable = std::filesystem::read_symlink("/proc/self/exe");
    AppSettings settings(std::make_shared<InMemoryPreferences>(),
                         std::make_shared<platform::XdgAutostartLoginItem>(entry, executable, "app.test.mac"));
    EXPECT_FALSE(settings.isLaunchAtLoginEnabled());

    settings.setLaunchAtLogin(true);
    EXPECT_TRUE(std::filesystem::exists(entry));
    EXPECT_TRUE(settings.isLaunchAtLoginEnabled());
    settings.setLaunchAtLogin(false);
    EXPECT_FALSE(std::filesystem::exists(entry));
    EXPECT_FALSE(settings.isLaunchAtLoginEnabled());
    EXPECT_EQ(settings.loginError(), std::nullopt);

    // The folder is empty by now, as the entry has just been deleted, so remove succeeds. A plain
    // file in its place makes the folder impossible to create and the registration fail.
    std::filesystem::remove(entry.parent_path());
    std::ofstream(entry.parent_path()) << "a file where the folder goes";
    settings.setLaunchAtLogin(true);
    EXPECT_EQ(settings.loginError(), "ログイン時の起動を変更できませんでした");
    EXPECT_FALSE(settings.isLaunchAtLoginEnabled());
    std::filesystem::remove(entry.parent_path());
    settings.setLaunchAtLogin(true);
    EXPECT_EQ(settings.loginError(), std::nullopt);
    EXPECT_TRUE(settings.isLaunchAtLoginEnabled());
}

}  // namespace
}  // namespace kelvora
