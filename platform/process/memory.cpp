/*
 * Converts between the heap's byte offsets and DOS paragraphs counted from the process header, so
 * that a resize here becomes a new heap block end.
 */
#include "platform/process/memory.h"

#include "platform/process/heap.h"

namespace {
constexpr int DosNotEnoughMemory = 8;
constexpr int DosInvalidBlock = 9;
}  // namespace

uintptr_t SwapBoundaryAddress() { return reinterpret_cast<uintptr_t>(HeapBase()); }
uintptr_t HeapTopAddress() { return SwapBoundaryAddress() + HeapUsedBytes(); }
uint8_t* SwapImage() { return HeapBase(); }

size_t DosMemoryBlockParagraphs() { return ResidentParagraphs + (HeapBlockEnd() + ParagraphBytes - 1) / ParagraphBytes; }

int DosResizeMemoryBlock(size_t paragraphs) {
    if (paragraphs < ResidentParagraphs) return DosInvalidBlock;
    size_t heapParagraphs = paragraphs - ResidentParagraphs;
    if (heapParagraphs > (HeapLimit() + ParagraphBytes - 1) / ParagraphBytes) return DosNotEnoughMemory;
    size_t end = heapParagraphs * ParagraphBytes;
    // A limit of 100 bytes counts as 7 paragraphs, or 112 bytes, so the end is cut back to 100.
    if (end > HeapLimit()) end = HeapLimit();
    return HeapSetBlockEnd(end) ? 0 : DosNotEnoughMemory;
}
