// The report heap's insides: how its region is cut into blocks and what is
// kept about it. The program reaches the heap through heap.h alone; the
// heap's own code and the tests' view of it (tests/support/heap_seam.h),
// which empties the heap between tests and sums its blocks, share these.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

constexpr size_t HeapGranule = 16;
constexpr size_t HeapHeaderBytes = 16;   // keeps every block 16-aligned
constexpr size_t HeapSmallLimit = 1024;  // blocks up to this go to size classes
constexpr size_t HeapClassCount = HeapSmallLimit / HeapGranule;

// The region from its base to the bump offset is a plain sequence of
// blocks: each starts with this header, and the caller's bytes follow it.
struct HeapBlockHeader {
    uint64_t Capacity;   // usable bytes after the header, a multiple of 16
    uint64_t Requested;  // bytes asked for; HeapFreeMark when the block is free
};
constexpr uint64_t HeapFreeMark = uint64_t(1) << 63;

struct HeapState {
    bool Ready = false;
    uint8_t* Base = nullptr;
    size_t Reserved = 0;     // bytes of address space mapped
    size_t Limit = 0;        // bytes the extent may reach (<= Reserved)
    size_t BlockEnd = 0;     // the memory block's end: Limit, or less while a command runs
    size_t Top = 0;          // bump offset: the used extent
    size_t PoisonedTo = 0;   // [Top, PoisonedTo) is poisoned unused memory
    HeapBlockHeader* SmallFree[HeapClassCount] = {};
    HeapBlockHeader* LargeFree = nullptr;
    void (*OnFailure)(size_t requested) = nullptr;  // heap.h: HeapFailureHandler
};
inline HeapState TheHeap;

// Headers stay poisoned between calls (a stray write from the block
// before is then caught), so they are read through this.
inline HeapBlockHeader HeapReadHeader(const HeapBlockHeader* h) {
    HEAP_UNPOISON(h, HeapHeaderBytes);
    HeapBlockHeader copy = *h;
    HEAP_POISON(h, HeapHeaderBytes);
    return copy;
}

// Calls visit(header's address, header) for every block of the used
// extent in order, up to the top or to the first header that cannot be a
// block's (the extent's pages are given back while a command runs).
template <class Visit>
void VisitHeapBlocks(Visit visit) {
    size_t at = 0;
    while (at + HeapHeaderBytes <= TheHeap.Top) {
        auto* h = reinterpret_cast<HeapBlockHeader*>(TheHeap.Base + at);
        HeapBlockHeader header = HeapReadHeader(h);
        size_t capacity = size_t(header.Capacity);
        if (capacity == 0 || capacity % HeapGranule != 0 || capacity > TheHeap.Top - at - HeapHeaderBytes) return;
        visit(h, header);
        at += HeapHeaderBytes + capacity;
    }
}
