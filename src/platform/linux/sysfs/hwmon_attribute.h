#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/files/kernel_file.h"
#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// One integer attribute of a hwmon chip ("temp1_input"), read afresh on every
// call. None while the chip's device is runtime-suspended: reading the
// attribute would wake it.
class HwmonAttribute {
public:
    HwmonAttribute(const Sysroot& root, const std::string& chipFolder, const std::string& attribute);

    std::optional<int64_t> read();

private:
    bool isSuspended();

    // Null when the device has no runtime power management, so it never sleeps.
    std::unique_ptr<KernelFile> status_;
    KernelFile value_;
    std::string text_;
};

}  // namespace kelvora::platform
