#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "cli/render_popover.h"
#include "core/collector.h"
#include "platform/linux/desktop/logging_category_sink.h"
#include "ui/kelvora_mac_app.h"

namespace {

int runDump(int argc, char** argv, bool raw) {
    // A reader that has gone away makes the write fail quietly; the exit status stays 0.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The task samples off the main thread and ends the process by quitting the loop.
    std::thread task([&app, raw] {
        {
            kelvora::Collector collector;
            kelvora::DumpCommand::run(raw, collector, std::cout);
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    app.exec();
    task.join();
    return 0;
}

int runApplication(int argc, char** argv) {
    // The menu-bar item and an open popover repaint a little on every sample.
    // Through X shared memory each repaint also brings a completion event,
    // which wakes the X event thread and then the main thread; repaints this
    // small cost less sent over the connection itself.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication app(argc, argv);
    // Closing the settings window leaves the menu-bar item running.
    app.setQuitOnLastWindowClosed(false);
    kelvora::KelvoraMacApp application;
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    // Silent unless the user turns the categories on, as the README tells.
    kelvora::platform::installLoggingCategorySink();
    const std::vector<std::string> arguments(argv, argv + argc);
    return std::visit(
        [&](const auto& mode) -> int {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, kelvora::DumpMode>) {
                return runDump(argc, argv, mode.raw);
            } else if constexpr (std::is_same_v<Mode, kelvora::RenderPopoverMode>) {
                return kelvora::renderPopover(argc, argv, mode.path, mode.dark);
            } else {
                return runApplication(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
}
