// SPDX-License-Identifier: MIT
#include "heap_reuse.h"

#include <malloc.h>

void ReuseFreedLargeBlocks()
{
    // The layout of a ten-million-character text in one box is about 460 MB.
    constexpr int largestHeapBlock = 1 << 30;
    // Blocks above this size still get mappings of their own; below it, they come from the heap.
    mallopt(M_MMAP_THRESHOLD, largestHeapBlock);
    // The heap gives its free top back to the kernel by itself only when that is larger than
    // this; below it, only when asked (ReturnFreedMemory).
    mallopt(M_TRIM_THRESHOLD, largestHeapBlock);
}

void ReturnFreedMemory()
{
    malloc_trim(0);
}
