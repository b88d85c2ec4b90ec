#pragma once

#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// Whether the kernel whose files are read has 32-bit words, by its machine name:
// /proc/sys/kernel/arch, or on the live machine uname's when the kernel predates
// that file. False when the name is unknown: most kernels are 64-bit.
bool kernelHas32BitWords(const Sysroot& root);

}  // namespace kelvora::platform
