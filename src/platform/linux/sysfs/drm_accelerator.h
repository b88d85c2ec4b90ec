#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"
#include "platform/registry_value.h"

namespace kelvora::platform {

// A GPU that reports its load: /sys/class/drm/cardN with a readable device/gpu_busy_percent.
class DrmAccelerator {
public:
    static constexpr const char* classFolder = "/sys/class/drm";

    // The cardN folders among the names of classFolder, in the order of N.
    static std::vector<DrmAccelerator> all(const Sysroot& root, const std::vector<std::string>& classNames);

    // {"PerformanceStatistics": {"Device Utilization %": busy percent}}; no
    // statistics while the device is runtime-suspended (the read would wake it)
    // or when the figure is unreadable.
    RegistryDictionary properties() const;

private:
    DrmAccelerator(const Sysroot& root, std::string folder) : root_(root), folder_(std::move(folder)) {}

    Sysroot root_;
    std::string folder_;
};

}  // namespace kelvora::platform
