// SPDX-License-Identifier: MIT
// How the program's heap treats the large arrays that Qt allocates for long texts.
#pragma once

// ReuseFreedLargeBlocks makes the C library keep freed blocks of up to a gigabyte in the heap, for
// the next allocation to reuse, instead of handing each back to the kernel at once. Every time a
// box takes a long text, Qt frees the layout of the box's old text and allocates one for the new
// text, tens of bytes for each character; as a fresh mapping, or as heap top that had just been
// handed back, the kernel zero-filled it page by page, a fifth of the time of an Encode and Decode
// of a million characters and a third at ten million. Call it once, at start.
void ReuseFreedLargeBlocks();

// ReturnFreedMemory hands what the heap keeps free back to the kernel, so that the memory of a
// long text's layouts does not stay with the program once shorter texts have replaced them. Call
// it when an action is over: within one, each box's new layout reuses its old one's memory.
void ReturnFreedMemory();
