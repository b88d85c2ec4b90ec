// The entry of kelvora-app.so: the launch modes that need the desktop, the
// session bus, the keyring or the network. The kelvora executable (main.cpp)
// runs the others itself and hands these here.
#include <csignal>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/application_start.h"
#include "cli/application_module.h"
#include "cli/cloud_sign_in.h"
#include "cli/command_line_diagnostics.h"
#include "cli/launch_failure.h"
#include "cli/launch_mode.h"
#include "cli/render_popover.h"
#include "link/cloud/cloud_schema.h"
#include "platform/diagnostics.h"
#include "platform/secret_input.h"

namespace {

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

}  // namespace

extern "C" int kelvora_application_main(int argc, char** argv) try {
    // The module's diagnostics are its own: its sink is installed here, as main installs the executable's.
    kelvora::platform::installLoggingCategorySink();
    const std::vector<std::string> arguments(argv, argv + argc);
    return std::visit(
        [&](const auto& mode) -> int {
            using Mode = std::decay_t<decltype(mode)>;
            if constexpr (std::is_same_v<Mode, kelvora::RenderPopoverMode>) {
                return kelvora::renderPopover(argc, argv, mode.path, mode.dark);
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
                // The command-line modes main runs itself never come here.
                return kelvora::application_start::runApplication(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
} catch (const std::exception& e) {
    return kelvora::exitAfterFailure(argc, argv, e.what());
} catch (...) {
    return kelvora::exitAfterFailure(argc, argv, "stopped by an unknown error");
}
