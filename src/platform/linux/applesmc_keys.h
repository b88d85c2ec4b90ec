#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/sysroot.h"

namespace kelvora::platform {

// The applesmc driver's key interface: keys are reached by index only.
class AppleSMCKeys {
public:
    struct Info {
        std::string type;  // four characters, trailing blanks kept ("ui8 ")
        uint32_t size = 0;
    };

    virtual ~AppleSMCKeys() = default;

    // The driver's sysfs files; null where the driver is not loaded.
    static std::unique_ptr<AppleSMCKeys> open(const Sysroot& root);

    virtual std::optional<uint32_t> count() = 0;
    virtual std::optional<std::string> name(uint32_t index) = 0;
    virtual std::optional<Info> info(uint32_t index) = 0;
    virtual std::optional<std::vector<uint8_t>> data(uint32_t index) = 0;
};

}  // namespace kelvora::platform
