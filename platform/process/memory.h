// The program's memory as DOS lays it out: the process header and the
// resident part, then SwapBoundary, then the report heap. The memory block
// (resize: function 4Ah) runs from the process header to the heap's limit;
// the image the shell swaps out is SwapBoundary up to the heap top.
// Addresses are linear (host) addresses; sizes of the block are 16-byte
// paragraphs counted from the process header.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t ParagraphBytes = 16;

// The resident part below the boundary, in paragraphs: the process header
// and the swap core's work area. It never moves.
constexpr size_t ResidentParagraphs = 64;

uintptr_t SwapBoundaryAddress();  // the heap's start
uintptr_t HeapTopAddress();       // end of the highest block in use
uint8_t* SwapImage();             // SwapBoundary as a pointer

// The block's size as its memory control block gives it.
size_t DosMemoryBlockParagraphs();
// Function 4Ah on the program's block: shrinking gives the heap's pages
// above the new end back to the host; growing takes them again (their
// contents are whatever was put back). 0 done, 8 not enough memory (past
// the heap's limit), 9 a size below the resident part.
int DosResizeMemoryBlock(size_t paragraphs);
