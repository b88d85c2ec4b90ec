#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "cli/render_popover.h"
#include "core/collector.h"
#include "link/cloud_schema.h"
#include "platform/diagnostics.h"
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
    QCoreApplication::exec();
    task.join();
    return 0;
}

int printCloudSchema() {
    // As with the dump: a reader gone away makes the write fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << kelvora::cloudSchemaSql() << std::flush;
    return 0;
}

int runApplication(int argc, char** argv) {
    QApplication app(argc, argv);
    // Closing the settings window leaves the menu-bar item running.
    QApplication::setQuitOnLastWindowClosed(false);
    kelvora::KelvoraMacApp application;
    return QApplication::exec();
}

// The dump, the rendering and the schema end with 0 in every outcome; a normal
// start that fails says why on one line.
int exitAfterFailure(int argc, char** argv, std::string_view reason) noexcept {
    try {
        const auto mode = kelvora::chooseLaunchMode(std::vector<std::string>(argv, argv + argc));
        if (!std::holds_alternative<kelvora::NormalMode>(mode)) return 0;
        std::string line(reason);
        std::replace(line.begin(), line.end(), '\n', ' ');
        std::cerr << "kelvora: " << line << '\n';
    } catch (...) {
        // Nothing left to say it with.
    }
    return EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) try {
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
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSchemaMode>) {
                return printCloudSchema();
            } else {
                return runApplication(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
} catch (const std::exception& e) {
    return exitAfterFailure(argc, argv, e.what());
} catch (...) {
    return exitAfterFailure(argc, argv, "stopped by an unknown error");
}
