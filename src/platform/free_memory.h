#pragma once

namespace kelvora::platform {

// Hands the pages the allocator keeps free back to the system, after a large
// part of what the process held has been released. Costs about a millisecond.
void returnFreeMemory();

}  // namespace kelvora::platform
