#pragma once

#include <memory>
#include <string>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "link/mac_link_uploader.h"
#include "store/app_settings.h"
#include "store/system_store.h"
#include "support/fake_machine.h"
#include "support/simulated_hid.h"
#include "support/simulated_link.h"
#include "support/store_settings.h"
#include "support/virtual_scheduler.h"
#include "support/wait_for.h"
#include "ui/settings/segmented_choice.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/toggle_switch.h"

namespace kelvora::testing {

// A store on a simulated machine (two CPUs a quarter busy, a named chip and
// model, a CPU sensor at 50 °C) in virtual time, started, with an uploader on
// fakes; and the settings view on it.
class SettingsViewTest : public ::testing::Test {
protected:
    SettingsViewTest() {
        fake.host->nextLoad = [this]() -> std::optional<std::vector<platform::CPUTicks>> {
            ticks += 100;
            platform::CPUTicks cpu{{ticks / 4, 0, ticks - ticks / 4, 0}};
            return std::vector{cpu, cpu};
        };
        fake.counters->setString("hw.model", "Mac15,3");
        fake.counters->setString("machdep.cpu.brand_string", "Apple M3");
        auto hid = std::make_shared<SimulatedHIDSystem>();
        hid->addService(platform::RegistryValue("PMU tdie1"), 50.0);
        fake.hid = hid;
        scheduler.settle = [this] { settle(); };
    }

    ~SettingsViewTest() override {
        view.reset();
        store.reset();
    }

    // Builds and starts the store on these settings; nothing is sampled until time moves.
    void startStore(std::unique_ptr<AppSettings> settings) {
        platform::Machine machine = fake.machine();
        machine.now = [this] { return scheduler.now(); };
        store = std::make_unique<SystemStore>(std::move(settings), std::make_unique<Collector>(machine), *uploader,
                                              scheduler);
        store->start();
    }

    SettingsView& makeView(std::unique_ptr<AppSettings> settings = nullptr) {
        startStore(settings ? std::move(settings) : makeSettings(backend));
        view = std::make_unique<SettingsView>(*store, *uploader);
        return *view;
    }

    // Lets every sample in flight land on the main thread (bounded).
    void settle() {
        QCoreApplication::processEvents();
        testing::waitFor([this] { return !store || store->samplesInFlight() == 0; });
        QCoreApplication::processEvents();
    }

    int samplesTaken() const { return fake.host->loadCalls; }

    template <typename T>
    T* control(const QString& name) const {
        T* found = view->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    ToggleSwitch* toggle(const QString& name) const { return control<ToggleSwitch>(name); }
    SegmentedChoice* choice(const QString& name) const { return control<SegmentedChoice>(name); }
    ToggleSwitch* menuSwitch(MenuBarItem item) const {
        return toggle(QString::fromStdString("menuItem:" + toString(item)));
    }
    void choose(const QString& name, int index) const { choice(name)->segment(index)->click(); }

    // A row of the form, found by its label; null when there is none.
    QWidget* row(const QString& label) const { return view->findChild<QWidget*>(label); }
    bool rowShown(const QString& label) const {
        QWidget* r = row(label);
        return r && r->isVisibleTo(view.get());
    }
    std::string rowValue(const QString& label) const {
        QWidget* r = row(label);
        if (!r) return "(no row)";
        auto* value = r->findChild<QLabel*>("value");
        return value ? value->text().toStdString() : "(no value)";
    }

    FakeMachine fake;
    VirtualScheduler scheduler;
    StoreSettingsBackend backend;
    SimulatedLink link{scheduler};
    std::unique_ptr<MacLinkUploader> uploader = link.uploader();
    std::unique_ptr<SystemStore> store;
    std::unique_ptr<SettingsView> view;
    uint32_t ticks = 0;
};

}  // namespace kelvora::testing
