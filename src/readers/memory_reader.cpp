#include "readers/memory_reader.h"

namespace kelvora {

std::optional<MemoryReading> readMemory(platform::SystemCounters&, platform::MachHost&) { return std::nullopt; }

}  // namespace kelvora
