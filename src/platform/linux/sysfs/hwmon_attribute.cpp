/*
 * Reads one integer from a hwmon chip, asking for its runtime power status first so that a
 * sleeping device is left asleep. The status and the value pass through the same text buffer one
 * after the other, so one object must not be read from two threads at once.
 */
#include "platform/linux/sysfs/hwmon_attribute.h"

#include "platform/diagnostics.h"
#include "platform/linux/files/kernel_text.h"

namespace kelvora::platform {

HwmonAttribute::HwmonAttribute(const Sysroot& root, const std::string& chipFolder, const std::string& attribute)
    : value_(root, chipFolder + "/" + attribute) {
    const std::string statusPath = chipFolder + "/device/power/runtime_status";
    auto status = root.readLine(statusPath);
    // Without a status handle isSuspended() is false on every call and read() goes straight to the
    // value.
    if (status && *status != "unsupported") status_ = std::make_unique<KernelFile>(root, statusPath);
}

bool HwmonAttribute::isSuspended() {
    return status_ && status_->read(text_) && kernel_text::trim(text_) == "suspended";
}

std::optional<int64_t> HwmonAttribute::read() {
    if (isSuspended()) {
        diagnostics::report(DiagnosticArea::readers, [&] {
            return "sensors: " + status_->path() + " says suspended: the chip is not read, so it stays asleep";
        });
        return std::nullopt;
    }
    if (!value_.read(text_)) return std::nullopt;
    return kernel_text::parseInteger(text_);
}

}  // namespace kelvora::platform
