// Opens the settings window on a real X server the way the app does: the
// popover's "設定…" button pressed twice must leave one window. Saves what the
// screen shows of it in the light and the dark appearance and checks the
// backgrounds. Run under xvfb-run by settings_window_xvfb.sh.
#include <cstdio>
#include <memory>

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>

#include "app/application_start.h"
#include "core/collector.h"
#include "link/mac_link_uploader.h"
#include "platform/linux/desktop/boottime_scheduler.h"
#include "store/app_settings.h"
#include "store/system_store.h"
#include "support/wait_for.h"
#include "ui/settings/settings_view.h"
#include "ui/settings/settings_window.h"

namespace {

using namespace kelvora;

using kelvora::testing::waitFor;

// Searches all top-level windows by object name and does not ask SettingsWindow, so a duplicate
// that it had lost track of would be counted too.
int visibleSettingsWindows() {
    int count = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == SettingsWindow::identifier && w->isVisible()) ++count;
    return count;
}

QPalette darkPalette() {
    QPalette p(QColor(70, 70, 70), QColor(40, 40, 40));
    // The disabled group is not set here and keeps what the constructor derived from the button
    // and window colours above.
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
        p.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
        p.setColor(group, QPalette::Text, QColor(235, 235, 235));
        p.setColor(group, QPalette::Base, QColor(40, 40, 40));
        p.setColor(group, QPalette::ButtonText, QColor(235, 235, 235));
        p.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 140));
        p.setColor(group, QPalette::Highlight, QColor(10, 132, 255));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
    }
    return p;
}

// What the X server shows of the window's content.
QImage grab(QWidget& window) {
    // Maps the corner of the content and not of the frame, so a title bar is left out of the
    // picture.
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    // Window 0 stands for the whole screen, so the picture is what is really displayed there,
    // including anything that covers the window.
    return window.screen()->grabWindow(0, origin.x(), origin.y(), window.width(), window.height()).toImage();
}

// The window as it opens, scrolled to the 通知 section, and to its end (the about rows).
bool saveScreens(QWidget& window, const QString& stem) {
    // The results are combined with &=, so one failed file does not keep the later ones from being
    // written.
    bool saved = grab(window).save(stem + ".png");
    auto* scroll = window.findChild<QScrollArea*>();
    // Without such a section its picture is skipped, and this does not count as a failure.
    if (QWidget* alerts = window.findChild<QWidget*>("alertsSection")) {
        scroll->ensureWidgetVisible(alerts, 0, 0);
        // Scrolling repaints through events; grabbed too early, the picture would still show the
        // old position.
        kelvora::testing::settle();
        saved &= grab(window).save(stem + "-alerts.png");
    }
    auto* bar = scroll->verticalScrollBar();
    bar->setValue(bar->maximum());
    kelvora::testing::settle();
    saved &= grab(window).save(stem + "-end.png");
    // Leaves the window scrolled to the top, as it was.
    bar->setValue(0);
    return saved;
}

// Prints each result and hands it back, so the caller can add it to its total and carry on after a
// failure.
bool check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    return ok;
}

}  // namespace

// Waits for a first sample, opens the window in the light palette, closes it and opens it again in
// the dark one. The exit code is 0 when every check held, 1 when one failed and 2 for wrong
// arguments.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder for the screenshots>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    // The settings window is closed and reopened during the run, so closing a window must not end
    // the application.
    QApplication::setQuitOnLastWindowClosed(false);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    const auto store = application_start::makeStore();
    store->start();
    // Declared after the store it refers to, and therefore destroyed before it.
    SettingsWindow settings(*store, application_start::uploader());

    // The popover's button, as the popover wires it.
    QWidget popover;
    auto* column = new QVBoxLayout(&popover);
    auto* button = new QPushButton("設定…", &popover);
    column->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, &settings, &SettingsWindow::open);
    popover.show();

    bool ok = true;
    // The rows checked further down need a snapshot, so the window is opened only after the first
    // sample.
    ok &= check(waitFor([&] { return store->snapshot().has_value(); }), "the store sampled");
    ok &= check(visibleSettingsWindows() == 0, "no settings window at start");

    button->click();
    // Lets the first press take effect before the second, which then meets a window that already
    // exists.
    QCoreApplication::processEvents();
    button->click();
    // The pointer is tested first, as it may still be null. Exposed means that the window system
    // is showing the window, which a grab from the screen needs.
    ok &= check(waitFor([&] { return settings.window() && settings.window()->windowHandle()->isExposed(); }),
                "the window is on screen");
    kelvora::testing::settle();
    ok &= check(visibleSettingsWindows() == 1, "pressing 設定… twice leaves one window");
    // The remaining steps dereference the window, so without one the run ends here as failed.
    if (!settings.window()) return 1;
    ok &= check(settings.window()->size() == QSize(420, 720), "the window is 420 × 720");
    ok &= check(settings.window()->windowTitle() == QStringLiteral("kelvora 設定"), "its title is kelvora 設定");
    auto* scroll = settings.window()->findChild<QScrollArea*>();
    ok &= check(scroll->widget()->minimumSizeHint().width() <= scroll->viewport()->width(),
                "the form fits the window's width");
    for (const char* row : {"温度の取得元", "このMac"}) {
        QWidget* shown = settings.window()->findChild<QWidget*>(QString::fromUtf8(row));
        ok &= check(shown && shown->isVisible(), row);
    }

    // Taken while the window is still scrolled to its top. The pixel at (4, 4) lies close to the
    // corner, where the background is expected.
    const QImage light = grab(*settings.window());
    ok &= check(saveScreens(*settings.window(), folder + "/settings-light"), "light screenshots written");
    ok &= check(light.pixelColor(4, 4).lightness() > 180, "the light window is light");

    settings.window()->close();
    // The palette changes only after the old window is gone, so the next press builds a new one
    // under the dark colours.
    ok &= check(waitFor([&] { return settings.window() == nullptr; }), "closing discards the window");
    QApplication::setPalette(darkPalette());
    button->click();
    ok &= check(waitFor([&] { return settings.window() && settings.window()->windowHandle()->isExposed(); }),
                "the window opens again");
    kelvora::testing::settle();
    const QImage dark = grab(*settings.window());
    ok &= check(saveScreens(*settings.window(), folder + "/settings-dark"), "dark screenshots written");
    // Lightness runs from 0 to 255, and the window colour of the dark palette (40, 40, 40) has 40.
    // The wide gap between 80 and 180 keeps an in-between background from passing either check.
    ok &= check(dark.pixelColor(4, 4).lightness() < 80, "the dark window is dark");
    ok &= check(store->snapshot().has_value() && visibleSettingsWindows() == 1, "the store runs on");
    return ok ? 0 : 1;
}
