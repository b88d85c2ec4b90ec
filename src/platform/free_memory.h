#pragma once

namespace kelvora::platform {

// Gives every large block (a window's pixel buffer, an image) a mapping of its
// own, returned to the system when it is freed. By default the allocator
// raises that bound to the size of each large block freed, so the next
// buffers of a window shown and hidden again land in the heap, where the small
// blocks made meanwhile keep the heap from shrinking. Once, at start.
void keepLargeBlocksApart();

// Hands the pages the allocator keeps free back to the system, after a large
// part of what the process held has been released. Costs about a millisecond.
void returnFreeMemory();

}  // namespace kelvora::platform
