#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>
#include <malloc.h>

#include "platform/free_memory.h"

namespace kelvora::platform {
namespace {

// Bytes the allocator holds in mappings of their own.
size_t mappedBytes() { return ::mallinfo2().hblkhd; }

// Kept where the compiler cannot see through it, so no allocation is left out.
void* volatile kept = nullptr;

void* touched(size_t size) {
    void* block = std::malloc(size);
    std::memset(block, 1, size);
    kept = block;
    return block;
}

// A window's buffer freed on hide must not make the next one of half its
// size a part of the heap: each gets its own mapping, however many came
// before. (Sizes larger than any hole the heap may have here: the heap serves
// a large block itself when it has room for it.)
TEST(FreeMemoryTest, LargeBlocksKeepMappingsOfTheirOwnAfterLargerOnesAreFreed) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's allocator stands in for the C library's here";
#endif
    keepLargeBlocksApart();
    for (size_t size : {size_t(16) << 20, size_t(8) << 20, size_t(4) << 20, size_t(2) << 20}) {
        std::free(touched(size * 2));
        const size_t before = mappedBytes();
        void* block = touched(size);
        EXPECT_GE(mappedBytes(), before + size) << size << " bytes";
        std::free(block);
    }
    returnFreeMemory();
}

}  // namespace
}  // namespace kelvora::platform
