#include "platform/free_memory.h"

#include <malloc.h>

namespace kelvora::platform {

namespace {
// glibc's own starting bound; setting it turns the raising off.
constexpr int largeBlock = 128 * 1024;
}  // namespace

void keepLargeBlocksApart() { ::mallopt(M_MMAP_THRESHOLD, largeBlock); }

// glibc keeps freed memory inside its heaps until their top end is free; a
// trim also releases the free pages in between.
void returnFreeMemory() { ::malloc_trim(0); }

}  // namespace kelvora::platform
