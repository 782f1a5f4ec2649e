// The report heap: one reserved range of address space, handed out from a
// bump pointer. Freed small blocks go to a list per 16-byte size class and
// are reused first; freed large blocks go to one first-fit list and are
// split when they are much bigger than the request. The used extent (base to
// bump pointer) is what the shell swaps out, so it is kept compact: a block
// freed at the top of the extent lowers the bump pointer.
#include "platform/process/heap.h"

#include "platform/process/heapstate.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

bool HeapLimitFromText(const char* text, size_t& bytes) {
    if (!text || !*text) return false;
    size_t value = 0;
    for (const char* p = text; *p; p++) {
        if (*p < '0' || *p > '9') return false;
        size_t digit = size_t(*p - '0');
        if (value > (SIZE_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    if (value == 0) return false;
    bytes = value;
    return true;
}

namespace {

constexpr size_t DefaultLimit = size_t(64) << 30;  // 64 GiB of address space
constexpr size_t SmallestReservation = size_t(16) << 20;
constexpr size_t PoisonAhead = size_t(64) << 10;    // unused memory kept poisoned past the top

// A free block keeps the next free block of its list in its first bytes.
struct FreeLink {
    HeapBlockHeader* Next;
};

// DORVA_HEAP_LIMIT when it is usable; anything else leaves the default.
size_t LimitFromEnvironment() {
    size_t value = 0;
    return HeapLimitFromText(std::getenv("DORVA_HEAP_LIMIT"), value) ? value : DefaultLimit;
}

size_t PageSize() {
    long page = ::sysconf(_SC_PAGESIZE);
    return page > 0 ? size_t(page) : 4096;
}

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

void Reserve() {
    size_t limit = LimitFromEnvironment();
    size_t want = RoundUp(limit > SIZE_MAX - PageSize() ? DefaultLimit : limit, PageSize());
    void* base = MAP_FAILED;
    // Some hosts refuse large reservations (address-space limits, strict
    // overcommit): take the largest that is granted.
    while (true) {
        base = ::mmap(nullptr, want, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (base != MAP_FAILED || want <= SmallestReservation) break;
        want = RoundUp(want / 2, PageSize());
    }
    if (base == MAP_FAILED) {
        static const char message[] = "out of memory\n";
        (void)!::write(2, message, sizeof message - 1);
        std::abort();
    }
    TheHeap.Base = static_cast<uint8_t*>(base);
    TheHeap.Reserved = want;
    TheHeap.Limit = limit < want ? limit : want;
    TheHeap.BlockEnd = TheHeap.Limit;
    TheHeap.Top = 0;
    TheHeap.PoisonedTo = 0;
    for (auto& list : TheHeap.SmallFree) list = nullptr;
    TheHeap.LargeFree = nullptr;
    TheHeap.Ready = true;
}

void EnsureReady() {
    if (!TheHeap.Ready) Reserve();
}

[[noreturn]] void Fail(size_t requested) {
    if (TheHeap.OnFailure) TheHeap.OnFailure(requested);
    static const char message[] = "out of memory\n";
    (void)!::write(2, message, sizeof message - 1);
    std::abort();
}

void WriteHeader(HeapBlockHeader* h, uint64_t capacity, uint64_t requested) {
    HEAP_UNPOISON(h, HeapHeaderBytes);
    h->Capacity = capacity;
    h->Requested = requested;
    HEAP_POISON(h, HeapHeaderBytes);
}

uint8_t* UserOf(HeapBlockHeader* h) { return reinterpret_cast<uint8_t*>(h) + HeapHeaderBytes; }

HeapBlockHeader* NextFree(HeapBlockHeader* h) {
    HEAP_UNPOISON(UserOf(h), sizeof(FreeLink));
    HeapBlockHeader* next = reinterpret_cast<FreeLink*>(UserOf(h))->Next;
    HEAP_POISON(UserOf(h), sizeof(FreeLink));
    return next;
}

void SetNextFree(HeapBlockHeader* h, HeapBlockHeader* next) {
    HEAP_UNPOISON(UserOf(h), sizeof(FreeLink));
    reinterpret_cast<FreeLink*>(UserOf(h))->Next = next;
    HEAP_POISON(UserOf(h), sizeof(FreeLink));
}

// Marks the block free, poisons its bytes and puts it on its list.
void PushFree(HeapBlockHeader* h, size_t capacity) {
    WriteHeader(h, capacity, HeapFreeMark);
    HEAP_POISON(UserOf(h), capacity);
    if (capacity <= HeapSmallLimit) {
        size_t cls = capacity / HeapGranule - 1;
        SetNextFree(h, TheHeap.SmallFree[cls]);
        TheHeap.SmallFree[cls] = h;
    } else {
        SetNextFree(h, TheHeap.LargeFree);
        TheHeap.LargeFree = h;
    }
}

void* HandOut(HeapBlockHeader* h, size_t capacity, size_t requested) {
    WriteHeader(h, capacity, requested);
    HEAP_UNPOISON(UserOf(h), requested);
    return UserOf(h);
}

// First fit over the large list; the rest of a much bigger block goes back.
HeapBlockHeader* TakeLarge(size_t capacity) {
    HeapBlockHeader* previous = nullptr;
    for (HeapBlockHeader* h = TheHeap.LargeFree; h; previous = h, h = NextFree(h)) {
        size_t have = size_t(HeapReadHeader(h).Capacity);
        if (have < capacity) continue;
        HeapBlockHeader* next = NextFree(h);
        if (previous) {
            SetNextFree(previous, next);
        } else {
            TheHeap.LargeFree = next;
        }
        if (have - capacity >= HeapHeaderBytes + HeapGranule) {
            auto* rest = reinterpret_cast<HeapBlockHeader*>(UserOf(h) + capacity);
            PushFree(rest, have - capacity - HeapHeaderBytes);
            have = capacity;
        }
        WriteHeader(h, have, 0);
        return h;
    }
    return nullptr;
}

HeapBlockHeader* TakeFromTop(size_t capacity) {
    size_t need = HeapHeaderBytes + capacity;
    if (need > TheHeap.BlockEnd - TheHeap.Top) return nullptr;
    auto* h = reinterpret_cast<HeapBlockHeader*>(TheHeap.Base + TheHeap.Top);
    TheHeap.Top += need;
    WriteHeader(h, capacity, 0);
    // Keep a stretch of poisoned memory beyond the top, so an overrun of the
    // last block is caught as well.
    size_t wanted = TheHeap.Top + PoisonAhead;
    if (wanted > TheHeap.Reserved) wanted = TheHeap.Reserved;
    if (wanted > TheHeap.PoisonedTo) {
        HEAP_POISON(TheHeap.Base + TheHeap.PoisonedTo, wanted - TheHeap.PoisonedTo);
        TheHeap.PoisonedTo = wanted;
    }
    return h;
}

}  // namespace

void SetHeapFailureHandler(HeapFailureHandler handler) { TheHeap.OnFailure = handler; }

void* HeapAlloc(size_t bytes) {
    EnsureReady();
    // While the block is shrunk the extent's pages are gone, free lists included.
    if (bytes > TheHeap.Limit || TheHeap.BlockEnd < TheHeap.Top) Fail(bytes);
    size_t capacity = bytes == 0 ? HeapGranule : RoundUp(bytes, HeapGranule);
    HeapBlockHeader* h = nullptr;
    if (capacity <= HeapSmallLimit) {
        size_t cls = capacity / HeapGranule - 1;
        h = TheHeap.SmallFree[cls];
        if (h) {
            TheHeap.SmallFree[cls] = NextFree(h);
            return HandOut(h, capacity, bytes);
        }
        h = TakeFromTop(capacity);
        if (!h) h = TakeLarge(capacity);  // last resort before failing
    } else {
        h = TakeLarge(capacity);
        if (!h) h = TakeFromTop(capacity);
    }
    if (!h) Fail(bytes);
    return HandOut(h, size_t(HeapReadHeader(h).Capacity), bytes);
}

void HeapFree(void* block) {
    if (!block) return;
    if (TheHeap.BlockEnd < TheHeap.Top) Fail(0);
    auto* h = reinterpret_cast<HeapBlockHeader*>(static_cast<uint8_t*>(block) - HeapHeaderBytes);
    HeapBlockHeader header = HeapReadHeader(h);
    if ((header.Requested & HeapFreeMark) || header.Capacity == 0 || header.Capacity % HeapGranule != 0 ||
        header.Requested > header.Capacity) {
        static const char message[] = "report heap: freed block is not in use\n";
        (void)!::write(2, message, sizeof message - 1);
        std::abort();
    }
    size_t capacity = size_t(header.Capacity);
    if (UserOf(h) + capacity == TheHeap.Base + TheHeap.Top) {
        // The topmost block: give its room back to the extent.
        WriteHeader(h, capacity, HeapFreeMark);
        TheHeap.Top -= HeapHeaderBytes + capacity;
        HEAP_POISON(UserOf(h), capacity);
        return;
    }
    PushFree(h, capacity);
}

uint8_t* HeapBase() {
    EnsureReady();
    return TheHeap.Base;
}

size_t HeapUsedBytes() {
    EnsureReady();
    return TheHeap.Top;
}

size_t HeapLimit() {
    EnsureReady();
    return TheHeap.Limit;
}

namespace {

// Gives the pages of the used extent from `from` on back to the host.
void ReleasePagesFrom(size_t from) {
    from = RoundUp(from, PageSize());
    size_t to = RoundUp(TheHeap.Top, PageSize());
    if (to > TheHeap.Reserved) to = TheHeap.Reserved;
    if (from < to) ::madvise(TheHeap.Base + from, to - from, MADV_DONTNEED);
}

// After the extent was made readable as a whole, poisons it again block by
// block: the headers say what is in use.
void RepoisonExtent() {
#if defined(__SANITIZE_ADDRESS__)
    VisitHeapBlocks([](HeapBlockHeader* h, const HeapBlockHeader& header) {
        HEAP_POISON(h, HeapHeaderBytes + size_t(header.Capacity));
        if (!(header.Requested & HeapFreeMark)) HEAP_UNPOISON(UserOf(h), size_t(header.Requested));
    });
#endif
}

}  // namespace

void HeapOpenImage() {
    EnsureReady();
    HEAP_UNPOISON(TheHeap.Base, TheHeap.Top);
}

void HeapCloseImage() {
    EnsureReady();
    RepoisonExtent();
}

bool HeapSetBlockEnd(size_t end) {
    EnsureReady();
    if (end > TheHeap.Limit) return false;
    if (end < TheHeap.Top) ReleasePagesFrom(end);
    TheHeap.BlockEnd = end;
    return true;
}

size_t HeapBlockEnd() {
    EnsureReady();
    return TheHeap.BlockEnd;
}
