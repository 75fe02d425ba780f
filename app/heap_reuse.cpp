#include "heap_reuse.h"

#include <malloc.h>

void ReuseFreedLargeBlocks()
{
    constexpr int largestHeapBlock = 1 << 30;
    // Blocks above this size still get mappings of their own; below it, they come from the heap.
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    // The heap gives its free top back to the kernel only when that is larger than this, so that
    // the memory of one long text's layout serves the next one's; a short text's layout fits in
    // what stays.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
}
