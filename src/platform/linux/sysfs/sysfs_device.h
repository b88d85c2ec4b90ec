#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// A sysfs folder (a drm card, a power supply) and the attributes read from it.
class SysfsDevice {
public:
    SysfsDevice(const Sysroot& root, std::string folder) : root_(root), folder_(std::move(folder)) {}

    const std::string& folder() const { return folder_; }
    std::optional<std::string> text(const std::string& attribute) const;
    // An attribute holding one decimal integer; absent when unreadable or anything else.
    std::optional<int64_t> integer(const std::string& attribute) const;
    // Whether the attribute can be read, without reading it (a read may wake the device).
    bool isReadable(const std::string& attribute) const;
    // The device is runtime-suspended; reading its figures would wake it.
    bool isSuspended() const;

private:
    Sysroot root_;
    std::string folder_;
};

}  // namespace kelvora::platform
