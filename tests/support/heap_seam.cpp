/*
 * Tears down and rebuilds the heap's single global state, and reads the sizes of live blocks out
 * of their headers.
 */
#include "support/heap_seam.h"

#include "platform/process/heap.h"
#include "platform/process/heapstate.h"

#include <sys/mman.h>

void HeapResetForTest() {
    if (TheHeap.Ready) {
        HEAP_UNPOISON(TheHeap.Base, TheHeap.PoisonedTo);
        ::munmap(TheHeap.Base, TheHeap.Reserved);
    }
    // The whole state is overwritten next, so the handler is carried across by hand.
    auto* handler = TheHeap.OnFailure;
    TheHeap = HeapState{};
    TheHeap.OnFailure = handler;
    // Mapped now, so that the limit is read from the environment as it is now.
    HeapLimit();
}

size_t HeapLiveBytes() {
    if (!TheHeap.Ready) return 0;
    size_t live = 0;
    VisitHeapBlocks([&live](HeapBlockHeader*, const HeapBlockHeader& header) {
        // A freed block still has its header, marked by HeapFreeMark in Requested, and adds
        // nothing.
        if (!(header.Requested & HeapFreeMark)) live += size_t(header.Requested);
    });
    return live;
}

size_t HeapBlockBytes(const void* block) {
    if (!block) return 0;
    auto* h = reinterpret_cast<const HeapBlockHeader*>(static_cast<const uint8_t*>(block) - HeapHeaderBytes);
    HeapBlockHeader header = HeapReadHeader(h);
    return header.Requested & HeapFreeMark ? 0 : size_t(header.Requested);
}
