#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>

#include "app/application_start.h"
#include "cli/cloud_sign_in.h"
#include "cli/command_line_diagnostics.h"
#include "cli/dump_command.h"
#include "cli/launch_mode.h"
#include "cli/processes_command.h"
#include "cli/render_popover.h"
#include "link/cloud/cloud_schema.h"
#include "platform/diagnostics.h"
#include "platform/linux/desktop/desktop_applications.h"
#include "platform/linux/procfs/proc_processes.h"
#include "platform/one_line.h"
#include "platform/secret_input.h"
#include "ui/settings/about_texts.h"

namespace {

int runDump(int argc, char** argv, bool raw) {
    // A reader that has gone away makes the write fail quietly; the exit status stays 0.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    // The task samples off the main thread and ends the process by quitting the loop.
    std::thread task([&app, raw] {
        {
            const auto collector = kelvora::application_start::makeCollector();
            kelvora::DumpCommand::run(raw, *collector, std::cout);
        }
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    QCoreApplication::exec();
    task.join();
    return 0;
}

int printProcesses() {
    // As with the dump: a reader gone away makes the write fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    namespace platform = kelvora::platform;
    kelvora::ProcessTable table(platform::makeProcessList(platform::Sysroot::fromEnvironment()),
                                std::make_shared<platform::DesktopApplications>());
    kelvora::ProcessesCommand::run(table, std::cout, [](auto duration) { std::this_thread::sleep_for(duration); });
    return 0;
}

int printCloudSchema() {
    // As with the dump: a reader gone away makes the write fail quietly.
    std::signal(SIGPIPE, SIG_IGN);
    std::cout << kelvora::cloudSchemaSql() << std::flush;
    return 0;
}

// On a terminal the account password is asked for by name of the login, unless
// the connection string holds it; from a pipe the first line is taken as it is.
std::optional<std::string> readAccountPassword(const std::string& connection) {
    namespace platform = kelvora::platform;
    if (!platform::secretInputIsTerminal()) return platform::readSecretLine();
    if (kelvora::CloudSignIn::holdsPassword(connection)) return std::nullopt;
    return platform::readSecretLine(kelvora::CloudSignIn::passwordPrompt("password", connection));
}

// The dump, the rendering and the schema end with 0 in every outcome; a normal
// start that fails says why on one line.
int exitAfterFailure(int argc, char** argv, std::string_view reason) noexcept {
    try {
        const auto mode = kelvora::chooseLaunchMode(std::vector<std::string>(argv, argv + argc));
        if (!std::holds_alternative<kelvora::NormalMode>(mode)) return 0;
        std::cerr << "kelvora: " << kelvora::oneLine(std::string(reason)) << '\n';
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
            } else if constexpr (std::is_same_v<Mode, kelvora::ProcessesMode>) {
                return printProcesses();
            } else if constexpr (std::is_same_v<Mode, kelvora::RenderPopoverMode>) {
                return kelvora::renderPopover(argc, argv, mode.path, mode.dark);
            } else if constexpr (std::is_same_v<Mode, kelvora::HelpMode>) {
                std::cout << kelvora::launchHelpText();
                return 0;
            } else if constexpr (std::is_same_v<Mode, kelvora::VersionMode>) {
                std::cout << kelvora::commandLineVersionText() << "\n";
                return 0;
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSchemaMode>) {
                return printCloudSchema();
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSignInMode>) {
                const kelvora::CommandLineDiagnostics diagnostics(std::cerr);
                return kelvora::CloudSignIn::signIn(mode.connection, readAccountPassword(mode.connection),
                                                    *kelvora::application_start::preferences(),
                                                    *kelvora::application_start::credentials(), std::cout, std::cerr);
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudEnrollMode>) {
                namespace platform = kelvora::platform;
                const kelvora::CommandLineDiagnostics diagnostics(std::cerr);
                const auto oneTime = platform::readSecretLine(
                    kelvora::CloudSignIn::passwordPrompt("one-time password", mode.connection));
                const auto password = platform::readSecretLine("account password: ");
                // Typed twice where it is typed; a piped one is taken as given.
                const auto repeated =
                    platform::secretInputIsTerminal() ? platform::readSecretLine("account password again: ") : password;
                return kelvora::CloudSignIn::enroll(mode.connection, oneTime, password, repeated,
                                                    *kelvora::application_start::preferences(),
                                                    *kelvora::application_start::credentials(), std::cout, std::cerr);
            } else if constexpr (std::is_same_v<Mode, kelvora::CloudSignOutMode>) {
                const kelvora::CommandLineDiagnostics diagnostics(std::cerr);
                return kelvora::CloudSignIn::signOut(*kelvora::application_start::preferences(),
                                                     *kelvora::application_start::credentials(), std::cout, std::cerr);
            } else {
                return kelvora::application_start::runApplication(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
} catch (const std::exception& e) {
    return exitAfterFailure(argc, argv, e.what());
} catch (...) {
    return exitAfterFailure(argc, argv, "stopped by an unknown error");
}
