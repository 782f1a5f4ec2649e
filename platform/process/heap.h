// The program's report memory: one heap region whose used extent is the
// image the shell swaps out. Line texts and paths and the tree nodes live
// here. DORVA_HEAP_LIMIT (bytes) lowers the limit; a request past it goes
// to the failure handler, which never returns.
#pragma once

#include <cstddef>
#include <cstdint>

// Called with the requested size when a request cannot be met. Must not return.
using HeapFailureHandler = void (*)(size_t requested);
void SetHeapFailureHandler(HeapFailureHandler handler);

void* HeapAlloc(size_t bytes);  // never null: failure goes to the handler
void HeapFree(void* block);     // null is ignored

// The region and its used extent [HeapBase(), HeapBase() + HeapUsedBytes()).
uint8_t* HeapBase();
size_t HeapUsedBytes();
size_t HeapLimit();
// The swap engine's piece-by-piece copies of the used extent: between
// these two calls the extent is plain memory (the sanitizer's marks are
// lifted); closing marks the blocks again from their headers.
void HeapOpenImage();
void HeapCloseImage();
// The memory block resize: the heap may use its region up to `end` bytes
// (at most its limit). Pages of the used extent from `end` on are given
// back to the host (their contents are lost; they are taken again on the
// next touch), and while `end` lies below the top nothing can be
// allocated or freed (the failure handler is called). False when `end` is
// past the limit; the block is then as it was.
bool HeapSetBlockEnd(size_t end);
size_t HeapBlockEnd();
// The limit DORVA_HEAP_LIMIT's text sets: a positive decimal number of
// bytes that fits; false for anything else (the default limit then holds).
bool HeapLimitFromText(const char* text, size_t& bytes);
