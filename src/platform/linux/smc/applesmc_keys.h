#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/files/sysroot.h"

namespace kelvora::platform {

// The applesmc driver's key interface: keys are reached by index only.
class AppleSMCKeys {
public:
    struct Info {
        std::string type;  // four characters, trailing blanks kept ("ui8 ")
        uint32_t size = 0;
    };

    // The driver's platform device: its key interface, and the sensor files it
    // registers there rather than in its hwmon class folder.
    static constexpr const char* deviceFolder = "/sys/devices/platform/applesmc.768";

    virtual ~AppleSMCKeys() = default;

    static bool isLoaded(const Sysroot& root);
    // The driver's key interface; null where the driver is not loaded or where
    // key_at_index, which selects the key the other files answer for, may not be
    // written: the driver lets only root write it. Under a recorded machine's
    // root nothing is written: only the key it was recorded with answers.
    static std::unique_ptr<AppleSMCKeys> open(const Sysroot& root);

    virtual std::optional<uint32_t> count() = 0;
    virtual std::optional<std::string> name(uint32_t index) = 0;
    virtual std::optional<Info> info(uint32_t index) = 0;
    virtual std::optional<std::vector<uint8_t>> data(uint32_t index) = 0;
};

}  // namespace kelvora::platform
