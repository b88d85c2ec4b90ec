// The kelvora executable: the command-line modes that need no display, session
// bus, keyring or network run here, with no more than the collector, QtCore
// (for the logging categories) and the C++ runtime loaded. Every other mode is
// handed to kelvora-app.so (cli/application_main.cpp).
//
// A new mode of that light kind is dispatched below and its sources are listed
// in kelvora_cli_light (src/CMakeLists.txt); tests/cli/light_modes.sh checks
// that it maps none of the GUI and network libraries.
#include <csignal>
#include <exception>
#include <iostream>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "cli/application_module.h"
#include "cli/dump_command.h"
#include "cli/launch_failure.h"
#include "cli/launch_mode.h"
#include "core/collector.h"
#include "platform/diagnostics.h"
#include "platform/machine.h"

namespace {

// Needs no event loop: the collector samples on its own thread and main waits for it.
int runDump(bool raw) {
    // A reader that has gone away makes the write fail quietly; the exit status stays 0.
    std::signal(SIGPIPE, SIG_IGN);
    kelvora::Collector collector(kelvora::platform::currentMachine());
    kelvora::DumpCommand::run(raw, collector, std::cout);
    return 0;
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
                return runDump(mode.raw);
            } else if constexpr (std::is_same_v<Mode, kelvora::HelpMode>) {
                std::cout << kelvora::launchHelpText();
                return 0;
            } else if constexpr (std::is_same_v<Mode, kelvora::VersionMode>) {
                std::cout << kelvora::commandLineVersionText() << "\n";
                return 0;
            } else {
                return kelvora::application_module::run(argc, argv);
            }
        },
        kelvora::chooseLaunchMode(arguments));
} catch (const std::exception& e) {
    return kelvora::exitAfterFailure(argc, argv, e.what());
} catch (...) {
    return kelvora::exitAfterFailure(argc, argv, "stopped by an unknown error");
}
