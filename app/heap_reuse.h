// How the program's heap treats the large arrays that Qt allocates for long texts.
#pragma once

// ReuseFreedLargeBlocks makes the C library keep freed blocks of up to a gigabyte in the heap, for
// the next allocation to reuse, instead of handing each back to the kernel. Every time a box takes
// or paints a long text, Qt allocates and frees arrays of tens of megabytes for its layout; above
// glibc's usual threshold each was a fresh mapping that the kernel zero-filled page by page, a
// fifth of the time of an Encode and Decode of a million characters. Call it once, at start.
void ReuseFreedLargeBlocks();
