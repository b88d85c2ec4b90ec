#include "cli/application_module.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>

#include <dlfcn.h>

#include "platform/one_line.h"

namespace kelvora::application_module {

namespace {

// Beside the executable in the build tree, else in the package's private
// folder, both found from where the executable really is (as $ORIGIN is);
// absent when that is unknown, so that nothing is looked for relative to the
// working folder.
std::optional<std::filesystem::path> modulePath() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || !executable.is_absolute()) return std::nullopt;
    auto beside = executable.parent_path() / fileName;
    if (std::filesystem::exists(beside, error)) return beside;
    return (executable.parent_path() / KELVORA_INSTALLED_MODULE).lexically_normal();
}

}  // namespace

int run(int argc, char** argv) {
    const auto path = modulePath();
    if (!path) {
        std::cerr << "kelvora: cannot load the application module: where this executable lies is unknown "
                     "(/proc/self/exe cannot be read)\n";
        return EXIT_FAILURE;
    }
    // Bound at once, as the executable is: a missing symbol stops here, not halfway through a start.
    void* module = dlopen(path->c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<Entry>(dlsym(module, entryName)) : nullptr;
    if (!entry) {
        const char* reason = dlerror();
        std::cerr << "kelvora: cannot load the application module: " << oneLine(reason ? reason : path->string())
                  << '\n';
        return EXIT_FAILURE;
    }
    // Never unloaded: what the application leaves behind (threads, handlers at exit) may still run its code.
    return entry(argc, argv);
}

}  // namespace kelvora::application_module
