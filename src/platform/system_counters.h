#pragma once

#include <cstddef>
#include <string>

namespace kelvora::platform {

// Named kernel counters, read the way sysctlbyname reads them.
class SystemCounters {
public:
    virtual ~SystemCounters() = default;

    // With buffer null, reports the value's size in *length. Otherwise copies the
    // value into buffer when *length is large enough and sets *length to the
    // bytes written. False when the counter does not exist or the buffer is too small.
    virtual bool sysctlByName(const std::string& name, void* buffer, size_t* length) = 0;
};

}  // namespace kelvora::platform
