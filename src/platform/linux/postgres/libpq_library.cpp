/*
 * Loads libpq at run time and fills a table of its functions, all or none. The process-wide
 * accessor tries this once and keeps the outcome, so a failed load is not tried again.
 */
#include "platform/linux/postgres/libpq_library.h"

#include <type_traits>

#include <dlfcn.h>

namespace kelvora::platform {

std::optional<LibPq> LibPq::load(const char* file, std::string& error) {
    // Never closed: the calls stay valid for the rest of the process.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        error = why ? why : std::string(file) + " cannot be loaded";
        return std::nullopt;
    }
    LibPq library;
    const auto resolve = [&](auto& call, const char* name) {
        call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(handle, name));
        if (!call && error.empty()) error = std::string(file) + " has no " + name;
    };
    // An empty error means success below, so text left by the caller would pass for a missing
    // function. resolve keeps only the first name that fails.
    error.clear();
#define KELVORA_LIBPQ_RESOLVE(name) resolve(library.name, #name);
    KELVORA_LIBPQ_CALLS(KELVORA_LIBPQ_RESOLVE)
#undef KELVORA_LIBPQ_RESOLVE
    if (!error.empty()) {
        ::dlclose(handle);
        return std::nullopt;
    }
    return library;
}

const LibPq* libpq(std::string* error) {
    // Declared before library, whose initializer writes to it.
    static std::string why;
    static const std::optional<LibPq> library = LibPq::load("libpq.so.5", why);
    if (!library && error) *error = why;
    return library ? &*library : nullptr;
}

}  // namespace kelvora::platform
