/*
 * Exercises the settings form by clicking its controls and reading back its rows, the store's
 * settings and the counters of the fake back ends. A test prepares the fakes first, builds the
 * view with makeView, then clicks or moves the scheduler's clock and checks the result. Since the
 * scheduler advances only on request, sampling and link activity can be counted exactly. The last
 * tests leave the form aside and check the text functions behind the about rows.
 */
#include <QLabel>
#include <QScrollArea>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "support/tab_stops.h"
#include "ui/settings/about_texts.h"
#include "ui/settings/form_section.h"
#include "ui/settings/settings_fixture.h"

namespace kelvora {
namespace {

using namespace std::chrono_literals;
using testing::SettingsViewTest;

// Labels of the rows that come and go together with the link switch. The switch's own row is not
// listed, because it has to stay visible while the link is off.
const QStringList linkRows{"iPhone に送る間隔", "状態", "最後に送った時刻", "iPhone で見ている"};

TEST_F(SettingsViewTest, SectionsAreInOrderWithTheirTexts) {
    makeView();
    EXPECT_EQ(view->size(), QSize(420, 720));
    QStringList headers, footers;
    for (auto* section : view->findChildren<FormSection*>()) {
        headers << section->findChild<QLabel*>("header")->text();
        // A section without a footer adds nothing, so footers is indexed by order among the
        // sections that have one and not by section number.
        if (auto* note = section->findChild<QLabel*>("footer")) footers << note->text();
    }
    EXPECT_EQ(headers, QStringList({"更新間隔", "iPhone で見る", "メニューバーに表示（3つまで）", "通知", "表示",
                                    "このアプリについて"}));
    // Fatal on a mismatch, because the next checks index the list and would read past its end.
    ASSERT_EQ(footers.size(), 2);
    EXPECT_EQ(footers[0].toStdString(),
              "値は、あなたの iCloud（このアプリ専用の場所）を通して iPhone に届きます。当社は見られません。"
              "iPhone で Mac の画面を開いている間だけ、10秒ごとに送ります。");
    EXPECT_EQ(footers[1].toStdString(),
              "温度が高いとき、メモリやディスク、バッテリーが足りないときに、デスクトップと iPhone に知らせます。"
              "同じ通知は10分に1回までです。");

    struct Choice {
        const char* name;
        QStringList labels;
        // An index into labels, not a value: for the interval, 1 means "5 秒".
        int chosen;
    };
    for (const Choice& c :
         {Choice{"interval", {"2 秒", "5 秒", "10 秒"}, 1}, Choice{"linkIntervalMinutes", {"1 分", "5 分", "15 分"}, 1},
          Choice{"unit", {"摂氏", "華氏"}, 0}}) {
        SegmentedChoice* segmented = choice(c.name);
        QStringList labels;
        for (int i = 0; i < segmented->count(); ++i) labels << segmented->segment(i)->text();
        EXPECT_EQ(labels, c.labels) << c.name;
        EXPECT_EQ(segmented->currentIndex(), c.chosen) << c.name;
    }
    QStringList menuLabels;
    // Each label is found through the parent of its switch, which ties the text to the switch
    // beside it. A label swapped between two rows would therefore show up as a wrong order here.
    for (MenuBarItem item : allMenuBarItems)
        menuLabels << menuSwitch(item)->parentWidget()->findChild<QLabel*>("label")->text();
    EXPECT_EQ(menuLabels, QStringList({"CPU", "CPU温度", "GPU温度", "メモリ", "ファン", "電力", "通信速度"}));
    // Two items are on by default, which leaves one free place under the limit of three. The tests
    // that click a further switch depend on that.
    EXPECT_TRUE(menuSwitch(MenuBarItem::cpu)->isChecked());
    EXPECT_TRUE(menuSwitch(MenuBarItem::cpuTemp)->isChecked());
    EXPECT_FALSE(menuSwitch(MenuBarItem::memory)->isChecked());

    EXPECT_EQ(rowValue("バージョン"), buildVersionText());
    EXPECT_EQ(rowValue("データの収集"), "なし");
    EXPECT_EQ(rowValue("通信"), "当社のサーバーとはしません");
    for (const char* label : {"iPhone で見られるようにする（iCloud）", "ログイン時に起動", "温度の単位"})
        EXPECT_TRUE(rowShown(label)) << label;
}

TEST_F(SettingsViewTest, LinkRowsExistOnlyWhileTheLinkIsOn) {
    // Written before the view is built, so that the form starts without the link rows and the
    // first click below turns the link on.
    backend.preferences->setBoolean("linkEnabled", false);
    makeView();
    EXPECT_TRUE(rowShown("iPhone で見られるようにする（iCloud）"));
    for (const QString& label : linkRows) EXPECT_FALSE(rowShown(label)) << label.toStdString();

    toggle("linkEnabled")->click();
    EXPECT_TRUE(store->settings().linkEnabled());
    for (const QString& label : linkRows) EXPECT_TRUE(rowShown(label)) << label.toStdString();
    // The row is compared with the uploader's own text and then with the literal: the first shows
    // that the row follows the uploader, the second pins the wording.
    EXPECT_EQ(rowValue("状態"), uploader->statusText());
    EXPECT_EQ(rowValue("状態"), "準備中");
    EXPECT_EQ(rowValue("最後に送った時刻"), "まだありません");
    EXPECT_EQ(rowValue("iPhone で見ている"), "見ていません");
    EXPECT_EQ(link.push->registrations, 1);  // one click, the uploader switched on once

    // Index 2 is "15 分". A new interval while the link is on registers with the push service once
    // more, which takes the count from 1 to 2.
    choose("linkIntervalMinutes", 2);
    EXPECT_EQ(store->settings().linkIntervalMinutes(), 15);
    EXPECT_EQ(link.push->registrations, 2);

    toggle("linkEnabled")->click();
    EXPECT_FALSE(store->settings().linkEnabled());
    for (const QString& label : linkRows) EXPECT_FALSE(rowShown(label)) << label.toStdString();
    // Switching the link off has to undo both sides: the push registration is withdrawn and one
    // deletion is made in the cloud.
    EXPECT_EQ(link.push->unregistrations, 1);
    EXPECT_EQ(link.cloud->deleted.size(), 1u);
}

// Where a phone on the same network connects: shown only while the LAN
// server listens for a watching phone.
TEST_F(SettingsViewTest, TheLANEndpointsShowWhileAPhoneWatches) {
    // The phone counts as watching for one minute from now. The first advance of 11 s stays inside
    // that minute, and the later one of 2 minutes brings the total to 131 s, well past its end.
    link.cloud->viewerUntil = scheduler.now() + std::chrono::minutes(1);
    makeView();
    EXPECT_FALSE(rowShown("LAN での接続先"));
    scheduler.advance(std::chrono::seconds(11));
    // Both the server and its callback are checked fatally, as the next step calls through them.
    ASSERT_NE(link.lanServers.live(), nullptr);
    ASSERT_TRUE(link.lanServers.live()->onEndpointsChanged);
    // The fake server has no real sockets to report, so the test plays its part and hands over the
    // addresses. The row becomes visible after the scheduler has run what is due, one address to a
    // line.
    link.lanServers.live()->onEndpointsChanged({"192.0.2.7:50123", "[2001:db8::7]:50123"});
    scheduler.runDue();
    EXPECT_TRUE(rowShown("LAN での接続先"));
    EXPECT_EQ(rowValue("LAN での接続先"), "192.0.2.7:50123\n[2001:db8::7]:50123");

    scheduler.advance(std::chrono::minutes(2));  // the phone stopped watching
    EXPECT_FALSE(rowShown("LAN での接続先"));
}

TEST_F(SettingsViewTest, ThreeChosenDisableTheOtherSwitches) {
    makeView();
    // Collects the enabled switches in the order of allMenuBarItems and not in the order they were
    // chosen. That is why fan, power, memory set below is expected back as memory, fan, power.
    const auto enabledOnes = [this] {
        std::vector<MenuBarItem> enabled;
        for (MenuBarItem item : allMenuBarItems)
            if (menuSwitch(item)->isEnabled()) enabled.push_back(item);
        return enabled;
    };
    EXPECT_EQ(enabledOnes().size(), allMenuBarItems.size());

    // The third choice fills the limit: cpu and cpuTemp were on, and network joins them. The
    // chosen three must stay enabled, or none of them could be switched off to make room.
    menuSwitch(MenuBarItem::network)->click();
    EXPECT_EQ(store->settings().menuItems(),
              (std::vector{MenuBarItem::cpu, MenuBarItem::cpuTemp, MenuBarItem::network}));
    EXPECT_EQ(enabledOnes(), (std::vector{MenuBarItem::cpu, MenuBarItem::cpuTemp, MenuBarItem::network}));
    EXPECT_TRUE(menuSwitch(MenuBarItem::network)->isChecked());

    // Down to two choices, so every switch can be used again.
    menuSwitch(MenuBarItem::cpu)->click();
    EXPECT_FALSE(menuSwitch(MenuBarItem::cpu)->isChecked());
    EXPECT_EQ(enabledOnes().size(), allMenuBarItems.size());

    // A change from elsewhere shows at once too.
    store->settings().setMenuItems({MenuBarItem::fan, MenuBarItem::power, MenuBarItem::memory});
    EXPECT_EQ(enabledOnes(), (std::vector{MenuBarItem::memory, MenuBarItem::fan, MenuBarItem::power}));
}

TEST_F(SettingsViewTest, AMenuBarSwitchTicksAtOnce) {
    makeView();
    scheduler.advance(5s);
    // rfind with position 0 can match only at the start of the text, so this tests for a prefix.
    // It also makes sure that "CPU" is there before the click that has to remove it.
    ASSERT_EQ(store->menuBarText().rfind("CPU 25%", 0), 0u) << store->menuBarText();
    // The scheduler is not advanced between this count and the next, so the one extra sample has
    // to come from the click itself.
    const int before = samplesTaken();
    menuSwitch(MenuBarItem::cpu)->click();
    settle();
    EXPECT_EQ(samplesTaken(), before + 1);
    // The CPU temperature is still chosen, but its text carries no "CPU" label of its own, so the
    // word must be gone completely.
    EXPECT_EQ(store->menuBarText().find("CPU"), std::string::npos) << store->menuBarText();
}

TEST_F(SettingsViewTest, FahrenheitChangesTheMenuBarTextAtOnce) {
    makeView();
    scheduler.runDue();
    scheduler.advance(1s);  // the loop's second sample; from here it sleeps its interval
    // 50 °C is the reading that the later check expects as 50 × 9 / 5 + 32 = 122 °F.
    ASSERT_NE(store->menuBarText().find("50°"), std::string::npos) << store->menuBarText();
    const int before = samplesTaken();
    choose("unit", 1);
    settle();
    EXPECT_EQ(store->settings().unit(), TempUnit::fahrenheit);
    EXPECT_EQ(samplesTaken(), before + 1);  // without waiting for the loop
    // No time has passed since the loop's second sample, so its next one is still the full default
    // interval away. The extra sample for the new unit must not shorten that wait.
    EXPECT_EQ(scheduler.nextDelay(), std::chrono::nanoseconds(5s));
    EXPECT_NE(store->menuBarText().find("122°"), std::string::npos) << store->menuBarText();
}

TEST_F(SettingsViewTest, ANewIntervalSamplesAtOnceAndThenAtTheNewPace) {
    makeView();
    scheduler.runDue();
    scheduler.advance(2s);
    // Counted after the loop's early samples, so the differences below belong to the new interval
    // alone.
    const int before = samplesTaken();
    choose("interval", 2);
    EXPECT_EQ(store->settings().interval(), 10);
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), before + 1);
    // 9 s and then 1 s close in on the 10 s interval from both sides: nothing may be sampled
    // before it is over, and exactly one sample is due when it is.
    scheduler.advance(9s);
    EXPECT_EQ(samplesTaken(), before + 1);
    scheduler.advance(1s);
    EXPECT_EQ(samplesTaken(), before + 2);

    // Choosing the interval already in force restarts nothing.
    choose("interval", 2);
    scheduler.runDue();
    EXPECT_EQ(samplesTaken(), before + 2);
}

// The chip, the model and the temperature sources are known only from a sample, so their rows stay
// hidden until the store has a snapshot.
TEST_F(SettingsViewTest, SnapshotRowsAppearWithTheFirstSample) {
    makeView();
    EXPECT_FALSE(rowShown("温度の取得元"));
    EXPECT_FALSE(rowShown("このMac"));
    scheduler.runDue();
    ASSERT_TRUE(store->snapshot());
    EXPECT_TRUE(rowShown("このMac"));
    EXPECT_EQ(rowValue("このMac"), "Apple M3（Mac15,3）");
    EXPECT_TRUE(rowShown("温度の取得元"));
    EXPECT_EQ(rowValue("温度の取得元"), "CPU:HID");
}

TEST_F(SettingsViewTest, ALongValueWrapsInsideTheWindow) {
    // Both strings are set before the first sample, as the row takes its text from the snapshot.
    // Joined in one value they are too long for a single line of the form.
    fake.counters->setString("machdep.cpu.brand_string", "12th Gen Intel(R) Core(TM) i5-1235U");
    fake.counters->setString("hw.model", "Laptop 13 (12th Gen Intel Core)");
    makeView();
    scheduler.runDue();
    view->show();
    EXPECT_TRUE(rowShown("このMac"));
    auto* scroll = view->findChild<QScrollArea*>();
    // If the form's minimum width exceeded the viewport, part of it would lie outside the window.
    // A value that did not wrap would raise that minimum.
    EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width());
}

// Tab goes from control to control of the form (one stop per segmented
// choice, as for radio buttons), and each shows that it has the focus,
// switched on or off.
TEST_F(SettingsViewTest, EveryTabStopShowsItsFocus) {
    makeView();
    scheduler.runDue();
    view->show();
    std::vector<std::string> visited;
    for (QWidget* stop : testing::tabStops(*view)) {
        // A switch takes the focus itself, but in a segmented choice it is a child that does. The
        // parent is therefore examined too, and its object name stands for the whole choice.
        const bool control = qobject_cast<ToggleSwitch*>(stop) || qobject_cast<SegmentedChoice*>(stop->parentWidget());
        const std::string name =
            control ? (qobject_cast<ToggleSwitch*>(stop) ? stop : stop->parentWidget())->objectName().toStdString()
                    : std::string("<") + stop->metaObject()->className() + ">";
        visited.push_back(name);
        EXPECT_TRUE(testing::showsFocus(*view, *stop)) << name;
    }
    // A threshold box comes just before the switch of its rule, and being no control of the form's
    // own it appears by class name. The memoryPressure rule has no box, so its switch directly
    // follows that of gpuTemperature: five rules, four boxes.
    EXPECT_EQ(visited, (std::vector<std::string>{"interval",
                                                 "linkEnabled",
                                                 "linkIntervalMinutes",
                                                 "menuItem:cpu",
                                                 "menuItem:cpuTemp",
                                                 "menuItem:gpuTemp",
                                                 "menuItem:memory",
                                                 "menuItem:fan",
                                                 "menuItem:power",
                                                 "menuItem:network",
                                                 "alertsEnabled",
                                                 "<QSpinBox>",
                                                 "alert:cpuTemperature",
                                                 "<QSpinBox>",
                                                 "alert:gpuTemperature",
                                                 "alert:memoryPressure",
                                                 "<QSpinBox>",
                                                 "alert:diskFree",
                                                 "<QSpinBox>",
                                                 "alert:battery",
                                                 "unit",
                                                 "launchAtLogin"}));
}

// The 通知 rows: every rule on at its default, thresholds in the unit shown,
// each edit stored at once and each outside change shown.
TEST_F(SettingsViewTest, TheAlertRowsEditTheRulesWithTemperaturesInTheChosenUnit) {
    makeView();
    // Looks the box up anew by rule name on each call, so no pointer is held across changes to the
    // form.
    const auto threshold = [&](const char* rule) { return control<QSpinBox>(QString("alertThreshold:") + rule); };
    EXPECT_TRUE(toggle("alertsEnabled")->isChecked());
    for (const char* rule : {"cpuTemperature", "gpuTemperature", "memoryPressure", "diskFree", "battery"})
        EXPECT_TRUE(toggle(QString("alert:") + rule)->isChecked()) << rule;
    EXPECT_EQ(view->findChild<QSpinBox*>("alertThreshold:memoryPressure"), nullptr) << "it fires at critical";
    EXPECT_EQ(threshold("cpuTemperature")->value(), 90);
    EXPECT_EQ(threshold("cpuTemperature")->suffix(), " °C");
    EXPECT_EQ(threshold("diskFree")->value(), 10);
    EXPECT_EQ(threshold("diskFree")->suffix(), " %");

    threshold("cpuTemperature")->setValue(85);
    EXPECT_EQ(store->settings().alerts()[AlertRule::cpuTemperature].threshold, 85);
    toggle("alert:battery")->click();
    EXPECT_FALSE(store->settings().alerts()[AlertRule::battery].enabled);
    // With its rule off, a threshold has no effect and its box cannot be edited.
    EXPECT_FALSE(threshold("battery")->isEnabled());

    choose("unit", 1);
    // The same 85 °C in the other unit: 85 × 9 / 5 + 32 = 185.
    EXPECT_EQ(threshold("cpuTemperature")->value(), 185);
    EXPECT_EQ(threshold("cpuTemperature")->suffix(), " °F");
    // The limits are converted together with the value: 50 °C becomes 122 °F and 110 °C becomes
    // 230 °F.
    EXPECT_EQ(threshold("gpuTemperature")->minimum(), 122);
    EXPECT_EQ(threshold("gpuTemperature")->maximum(), 230);
    // (200 − 32) × 5 / 9 is 93.3, which is stored as the whole number 93. A Fahrenheit entry may
    // therefore not come back exactly.
    threshold("gpuTemperature")->setValue(200);
    EXPECT_EQ(store->settings().alerts()[AlertRule::gpuTemperature].threshold, 93) << "kept in Celsius";
    // Refilling the boxes for the new unit changes their numbers, and this must not reach the
    // store as an edit: 185 there would be read as degrees Celsius.
    EXPECT_EQ(store->settings().alerts()[AlertRule::cpuTemperature].threshold, 85) << "a unit change alone keeps it";

    toggle("alertsEnabled")->click();
    EXPECT_FALSE(store->settings().alerts().enabled);
    // The main switch disables the switches of the individual rules as well.
    EXPECT_FALSE(toggle("alert:cpuTemperature")->isEnabled());

    // A fresh AlertSettings has the main switch on, so storing it replaces the whole set and also
    // undoes the click above. The form has to follow both changes.
    AlertSettings outside;
    outside[AlertRule::diskFree].threshold = 25;
    store->settings().setAlerts(outside);
    EXPECT_EQ(threshold("diskFree")->value(), 25);
    EXPECT_TRUE(toggle("alertsEnabled")->isChecked());
}

TEST_F(SettingsViewTest, LaunchAtLoginFollowsTheSystemAndSpringsBackWhenRefused) {
    backend.loginItem->enabled = true;
    makeView();
    EXPECT_FALSE(toggle("launchAtLogin")->isChecked());  // loaded when shown
    view->show();
    EXPECT_TRUE(toggle("launchAtLogin")->isChecked());
    // Setting the switch to the state of the system must not count as a click, or showing the
    // window would write to the login item.
    EXPECT_EQ(backend.loginItem->changes, 0);
    auto* error = control<QLabel>("loginError");
    EXPECT_FALSE(error->isVisibleTo(view.get()));

    // The fake counts the refused attempt too. The click first unticks the switch, and the failure
    // has to tick it again, so that it shows what the system really has.
    backend.loginItem->fails = true;
    toggle("launchAtLogin")->click();
    EXPECT_EQ(backend.loginItem->changes, 1);
    EXPECT_TRUE(toggle("launchAtLogin")->isChecked());
    EXPECT_TRUE(error->isVisibleTo(view.get()));
    EXPECT_EQ(error->text().toStdString(), "ログイン時の起動を変更できませんでした");
    EXPECT_EQ(error->palette().color(QPalette::WindowText), QColor(255, 59, 48));

    // The next successful change also takes the old error message away.
    backend.loginItem->fails = false;
    toggle("launchAtLogin")->click();
    EXPECT_FALSE(toggle("launchAtLogin")->isChecked());
    EXPECT_FALSE(backend.loginItem->enabled);
    EXPECT_FALSE(error->isVisibleTo(view.get()));

    // Changed behind the window's back: shown as the system has it next time.
    view->hide();
    backend.loginItem->enabled = true;
    view->show();
    EXPECT_TRUE(toggle("launchAtLogin")->isChecked());
    // One refused and one successful change make two; hiding the window and showing it again adds
    // none.
    EXPECT_EQ(backend.loginItem->changes, 2);
}

// Each missing part is replaced by a "?" of its own, so a known version is still shown when the
// build number is absent.
TEST(AboutTexts, Version) {
    EXPECT_EQ(versionText("1.2", "34"), "1.2（34）");
    EXPECT_EQ(versionText("1.2", ""), "1.2（?）");
    EXPECT_EQ(versionText("", ""), "?（?）");
}

TEST(AboutTexts, TemperatureSourcesInGroupOrder) {
    MacSnapshot s;
    // No temperatures at all gives no text, which differs from a summary without sources: that one
    // reads "なし".
    EXPECT_FALSE(temperatureSourcesText(s));
    s.temperatures = TemperatureSummary{};
    EXPECT_EQ(temperatureSourcesText(s), "なし");
    // The input is out of order on purpose: the text has a fixed order of CPU, GPU, battery, SSD,
    // and the "other" group is left out.
    s.temperatures->sources = {{"ssd", "HID"}, {"other", "HID"}, {"gpu", "SMC"}, {"cpu", "SMC"}, {"battery", "HID"}};
    EXPECT_EQ(temperatureSourcesText(s), "CPU:SMC GPU:SMC 電池:HID SSD:HID");
    // With only "other" present nothing is left to list, so the result is the same as for no
    // sources.
    s.temperatures->sources = {{"other", "SMC"}};
    EXPECT_EQ(temperatureSourcesText(s), "なし");
    s.temperatures->sources = {{"battery", "HID"}};
    EXPECT_EQ(temperatureSourcesText(s), "電池:HID");
}

// One half alone yields no text, whichever half is missing, instead of a name with empty brackets.
TEST(AboutTexts, ThisMacNeedsChipAndModel) {
    MacSnapshot s;
    s.chip = "Apple M3";
    EXPECT_FALSE(thisMacText(s));
    s.model = "Mac15,3";
    EXPECT_EQ(thisMacText(s), "Apple M3（Mac15,3）");
    s.chip.reset();
    EXPECT_FALSE(thisMacText(s));
}

}  // namespace
}  // namespace kelvora
