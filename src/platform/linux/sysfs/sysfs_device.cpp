/*
 * Joins the folder and an attribute name and goes to the file system on every call, so no value is
 * cached here.
 */
#include "platform/linux/sysfs/sysfs_device.h"

#include <unistd.h>

#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

std::optional<std::string> SysfsDevice::text(const std::string& attribute) const {
    return root_.readLine(folder_ + "/" + attribute);
}

std::optional<int64_t> SysfsDevice::integer(const std::string& attribute) const {
    auto value = root_.read(folder_ + "/" + attribute);
    if (!value) return std::nullopt;
    return kernel_text::parseInteger(*value);
}

bool SysfsDevice::isReadable(const std::string& attribute) const {
    return ::access(root_.path(folder_ + "/" + attribute).c_str(), R_OK) == 0;
}

// An unreadable status is an absent value, which differs from "suspended", so such a device counts
// as awake.
bool SysfsDevice::isSuspended() const { return text("device/power/runtime_status") == "suspended"; }

}  // namespace kelvora::platform
