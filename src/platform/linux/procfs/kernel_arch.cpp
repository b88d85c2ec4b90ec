/*
 * Judges the kernel's word size purely from the text of its machine name, which machineName
 * fetches and kernelHas32BitWords examines.
 */
#include "platform/linux/procfs/kernel_arch.h"

#include <sys/utsname.h>

#include <optional>
#include <string>

namespace kelvora::platform {

namespace {

std::optional<std::string> machineName(const Sysroot& root) {
    if (auto arch = root.readLine("/proc/sys/kernel/arch"); arch && !arch->empty()) return arch;
    utsname names{};
    // uname describes the running kernel, so for any other root it would name the wrong machine.
    if (root.isHostRoot() && ::uname(&names) == 0) return std::string(names.machine);
    return std::nullopt;
}

}  // namespace

bool kernelHas32BitWords(const Sysroot& root) {
    const auto name = machineName(root);
    if (!name) return false;
    // x86_64, aarch64, ppc64le, riscv64, loongarch64, ...; s390x and alpha say it otherwise.
    const bool wide = name->find("64") != std::string::npos || *name == "s390x" || *name == "alpha";
    return !wide;
}

}  // namespace kelvora::platform
