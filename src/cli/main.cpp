#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "core/collector.h"

namespace {

int runDump(int argc, char** argv, bool raw) {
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

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    return std::visit(
        [&](const auto& mode) -> int {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, kelvora::DumpMode>) {
                return runDump(argc, argv, mode.raw);
            } else if constexpr (std::is_same_v<Mode, kelvora::RenderPopoverMode>) {
                std::puts("kelvora: popover rendering is not part of this build yet; nothing was written");
                return 0;
            } else {
                std::puts("kelvora: the menu-bar application is not part of this build yet; use --dump");
                return 0;
            }
        },
        kelvora::chooseLaunchMode(arguments));
}
