#include "cli/application_module.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include <dlfcn.h>

#include "platform/one_line.h"

namespace kelvora::application_module {

namespace {

// Beside the executable in the build tree, else in the package's private
// folder, both found from where the executable really is (as $ORIGIN is).
std::filesystem::path modulePath() {
    std::error_code error;
    const auto folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const auto beside = folder / fileName;
    if (std::filesystem::exists(beside, error)) return beside;
    return (folder / KELVORA_INSTALLED_MODULE).lexically_normal();
}

}  // namespace

int run(int argc, char** argv) {
    const auto path = modulePath();
    // Bound at once, as the executable is: a missing symbol stops here, not halfway through a start.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = module ? reinterpret_cast<Entry>(dlsym(module, entryName)) : nullptr;
    if (!entry) {
        const char* reason = dlerror();
        std::cerr << "kelvora: cannot load the application module: " << oneLine(reason ? reason : path.string())
                  << '\n';
        return EXIT_FAILURE;
    }
    // Never unloaded: what the application leaves behind (threads, handlers at exit) may still run its code.
    return entry(argc, argv);
}

}  // namespace kelvora::application_module
