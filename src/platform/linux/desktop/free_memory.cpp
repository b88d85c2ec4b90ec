#include "platform/free_memory.h"

#include <malloc.h>

namespace kelvora::platform {

// glibc keeps freed memory inside its heaps until their top end is free; a
// trim also releases the free pages in between.
void returnFreeMemory() { ::malloc_trim(0); }

}  // namespace kelvora::platform
