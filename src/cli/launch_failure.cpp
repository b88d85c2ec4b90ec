/*
 * Ends a failed launch, choosing the mode again from the arguments to decide whether the reason
 * goes to standard error.
 */
#include "cli/launch_failure.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "cli/launch_mode.h"
#include "platform/one_line.h"

namespace kelvora {

int exitAfterFailure(int argc, char** argv, std::string_view reason) noexcept {
    // Building the arguments may throw, which noexcept would turn into std::terminate.
    try {
        const auto mode = chooseLaunchMode(std::vector<std::string>(argv, argv + argc));
        if (!std::holds_alternative<NormalMode>(mode)) return 0;
        std::cerr << "kelvora: " << oneLine(std::string(reason)) << '\n';
    } catch (...) {
        // Nothing left to say it with.
    }
    return EXIT_FAILURE;
}

}  // namespace kelvora
