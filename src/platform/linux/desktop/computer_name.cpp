#include "platform/computer_name.h"

#include <unistd.h>

#include <array>

namespace kelvora::platform {

std::string computerName() {
    std::array<char, 256> name{};
    if (gethostname(name.data(), name.size() - 1) != 0) return {};
    return name.data();
}

}  // namespace kelvora::platform
