#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QMetaObject>

#include "cli/cloud_sign_in.h"
#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "cli/render_popover.h"
#include "core/collector.h"
#include "link/cloud_schema.h"
#include "platform/credential_store.h"
#include "platform/diagnostics.h"
#include "platform/preferences_store.h"
#include "platform/secret_input.h"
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

int printCloudSchema() {
    // As with the dump: a reader gone away makes the write fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << kelvora::cloudSchemaSql() << std::flush;
    return 0;
}

int runApplication(int argc, char** argv) {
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
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSchemaMode>) {
                return printCloudSchema();
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSignInMode>) {
                return kelvora::CloudSignIn::signIn(mode.connection, kelvora::platform::readSecretLine(),
                                                    *kelvora::platform::standardPreferences(),
                                                    *kelvora::platform::systemCredentialStore(), std::cout, std::cerr);
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSignOutMode>) {
                return kelvora::CloudSignIn::signOut(*kelvora::platform::standardPreferences(),
                                                     *kelvora::platform::systemCredentialStore(), std::cout, std::cerr);
            } else {
                return runApplication(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
}
