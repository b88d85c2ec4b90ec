#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"
#include "platform/linux/sysfs/hwmon_attribute.h"
#include "platform/linux/sysfs/sysfs_device.h"

namespace kelvora::platform {

// One hardware-monitoring chip, /sys/class/hwmon/hwmon<N>.
class HwmonChip {
public:
    // Every chip, in numeric order of N (hwmon2 before hwmon10).
    static std::vector<HwmonChip> all(const Sysroot& root);

    HwmonChip(const Sysroot& root, const std::string& folder);

    // The chip's "name"; the folder's own name when it has none. Names and labels
    // become product and key names, so bytes that are not UTF-8 become U+FFFD.
    const std::string& name() const { return name_; }
    // The n of every temp<n>_input and fan<n>_input, ascending.
    const std::vector<int>& temperatures() const { return temperatures_; }
    const std::vector<int>& fans() const { return fans_; }
    std::optional<std::string> label(const std::string& kind, int n) const;
    bool has(const std::string& attribute) const { return device_.isReadable(attribute); }
    const std::string& folder() const { return device_.folder(); }
    // An attribute to read on every sample; shared by whoever reads it.
    std::shared_ptr<HwmonAttribute> attribute(const std::string& name) const {
        return std::make_shared<HwmonAttribute>(root_, folder(), name);
    }

private:
    Sysroot root_;
    SysfsDevice device_;
    std::string name_;
    std::vector<int> temperatures_;
    std::vector<int> fans_;
};

}  // namespace kelvora::platform
