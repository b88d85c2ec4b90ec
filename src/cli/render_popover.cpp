#include "cli/render_popover.h"

#include <chrono>
#include <iostream>

#include <QApplication>
#include <QFile>
#include <QTimer>

#include "app/application_start.h"
#include "platform/linux/procfs/proc_processes.h"
#include "platform/linux/xdg/desktop_applications.h"
#include "platform/one_line.h"
#include "store/system_store.h"
#include "ui/popover/popover_view.h"
#include "ui/widget_capture.h"

namespace kelvora {

namespace {

using namespace std::chrono_literals;

// Qt picks its platform when the application object is made; with nothing
// to show windows on, draw offscreen instead of failing to connect.
void chooseOffscreenWithoutDisplay() {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
}

}  // namespace

int renderPopover(int argc, char** argv, const std::string& path, bool dark) {
    chooseOffscreenWithoutDisplay();
    QApplication app(argc, argv);

    auto store = application_start::makeStore();
    store->setPopoverOpen(true);
    store->start();

    // A borderless window at the screen origin holds the view at its natural size.
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    window.setAttribute(Qt::WA_ShowWithoutActivating);
    PopoverView* view = nullptr;
    auto fit = [&] {
        layOutAtNaturalSize(*view);
        window.setGeometry(QRect(QPoint(0, 0), view->size()));
    };
    QTimer::singleShot(7s, Qt::PreciseTimer, &app, [&] {
        PopoverContent::Actions actions;
        actions.processes =
            std::make_shared<ProcessTable>(platform::makeProcessList(platform::Sysroot::fromEnvironment()),
                                           std::make_shared<platform::DesktopApplications>());
        view = new PopoverView(*store, application_start::uploader(), actions, dark, &window);
        fit();
        window.show();
        QTimer::singleShot(1s, Qt::PreciseTimer, &app, [&] {
            fit();  // content that grew while shown is not cut off
            // A scroller lays out anew at its new size in events of its own; capture after them.
            QCoreApplication::processEvents();
            fit();
            const QString file = QFile::decodeName(path.c_str());
            // The exit status stays 0; the reason goes to standard error.
            if (const auto why = writePng(captureWidget(*view, view->devicePixelRatioF()), file))
                std::cerr << "kelvora: could not write " << oneLine(path) << ": " << oneLine(why->toStdString())
                          << '\n';
            QCoreApplication::exit(0);
        });
    });
    QApplication::exec();
    return 0;
}

}  // namespace kelvora
