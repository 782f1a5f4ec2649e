// The report heap: one reserved range of address space, handed out from a
// bump pointer. Freed small blocks go to a list per 16-byte size class and
// are reused first; freed large blocks go to one first-fit list and are
// split when they are much bigger than the request. The used extent (base to
// bump pointer) is what the shell swaps out, so it is kept compact: a block
// freed at the top of the extent lowers the bump pointer.
#include "platform/process/heap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define HEAP_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define HEAP_POISON(p, n) ((void)(p), (void)(n))
#define HEAP_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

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

constexpr size_t Granule = 16;
constexpr size_t HeaderBytes = 16;          // keeps every block 16-aligned
constexpr size_t SmallLimit = 1024;         // blocks up to this go to size classes
constexpr size_t ClassCount = SmallLimit / Granule;
constexpr size_t DefaultLimit = size_t(64) << 30;  // 64 GiB of address space
constexpr size_t SmallestReservation = size_t(16) << 20;
constexpr size_t PoisonAhead = size_t(64) << 10;    // unused memory kept poisoned past the top

// Every block starts with this header; the caller's bytes follow it.
struct BlockHeader {
    uint64_t Capacity;   // usable bytes after the header, a multiple of 16
    uint64_t Requested;  // bytes asked for; 0 with Free set when the block is free
};
constexpr uint64_t FreeMark = uint64_t(1) << 63;

// A free block keeps the next free block of its list in its first bytes.
struct FreeLink {
    BlockHeader* Next;
};

struct HeapState {
    bool Ready = false;
    uint8_t* Base = nullptr;
    size_t Reserved = 0;     // bytes of address space mapped
    size_t Limit = 0;        // bytes the extent may reach (<= Reserved)
    size_t BlockEnd = 0;     // the memory block's end: Limit, or less while a command runs
    size_t Top = 0;          // bump offset: the used extent
    size_t PoisonedTo = 0;   // [Top, PoisonedTo) is poisoned unused memory
    size_t Live = 0;         // requested bytes of blocks in use
    BlockHeader* SmallFree[ClassCount] = {};
    BlockHeader* LargeFree = nullptr;
    HeapFailureHandler OnFailure = nullptr;
};
HeapState H;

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
    H.Base = static_cast<uint8_t*>(base);
    H.Reserved = want;
    H.Limit = limit < want ? limit : want;
    H.BlockEnd = H.Limit;
    H.Top = 0;
    H.PoisonedTo = 0;
    H.Live = 0;
    for (auto& list : H.SmallFree) list = nullptr;
    H.LargeFree = nullptr;
    H.Ready = true;
}

void EnsureReady() {
    if (!H.Ready) Reserve();
}

[[noreturn]] void Fail(size_t requested) {
    if (H.OnFailure) H.OnFailure(requested);
    static const char message[] = "out of memory\n";
    (void)!::write(2, message, sizeof message - 1);
    std::abort();
}

// Header access goes through these so that headers can stay poisoned
// between calls (a stray write from the block before is then caught).
BlockHeader ReadHeader(BlockHeader* h) {
    HEAP_UNPOISON(h, HeaderBytes);
    BlockHeader copy = *h;
    HEAP_POISON(h, HeaderBytes);
    return copy;
}

void WriteHeader(BlockHeader* h, uint64_t capacity, uint64_t requested) {
    HEAP_UNPOISON(h, HeaderBytes);
    h->Capacity = capacity;
    h->Requested = requested;
    HEAP_POISON(h, HeaderBytes);
}

uint8_t* UserOf(BlockHeader* h) { return reinterpret_cast<uint8_t*>(h) + HeaderBytes; }

BlockHeader* NextFree(BlockHeader* h) {
    HEAP_UNPOISON(UserOf(h), sizeof(FreeLink));
    BlockHeader* next = reinterpret_cast<FreeLink*>(UserOf(h))->Next;
    HEAP_POISON(UserOf(h), sizeof(FreeLink));
    return next;
}

void SetNextFree(BlockHeader* h, BlockHeader* next) {
    HEAP_UNPOISON(UserOf(h), sizeof(FreeLink));
    reinterpret_cast<FreeLink*>(UserOf(h))->Next = next;
    HEAP_POISON(UserOf(h), sizeof(FreeLink));
}

// Marks the block free, poisons its bytes and puts it on its list.
void PushFree(BlockHeader* h, size_t capacity) {
    WriteHeader(h, capacity, FreeMark);
    HEAP_POISON(UserOf(h), capacity);
    if (capacity <= SmallLimit) {
        size_t cls = capacity / Granule - 1;
        SetNextFree(h, H.SmallFree[cls]);
        H.SmallFree[cls] = h;
    } else {
        SetNextFree(h, H.LargeFree);
        H.LargeFree = h;
    }
}

void* HandOut(BlockHeader* h, size_t capacity, size_t requested) {
    WriteHeader(h, capacity, requested);
    HEAP_UNPOISON(UserOf(h), requested);
    H.Live += requested;
    return UserOf(h);
}

// First fit over the large list; the rest of a much bigger block goes back.
BlockHeader* TakeLarge(size_t capacity) {
    BlockHeader* previous = nullptr;
    for (BlockHeader* h = H.LargeFree; h; previous = h, h = NextFree(h)) {
        size_t have = size_t(ReadHeader(h).Capacity);
        if (have < capacity) continue;
        BlockHeader* next = NextFree(h);
        if (previous) {
            SetNextFree(previous, next);
        } else {
            H.LargeFree = next;
        }
        if (have - capacity >= HeaderBytes + Granule) {
            auto* rest = reinterpret_cast<BlockHeader*>(UserOf(h) + capacity);
            PushFree(rest, have - capacity - HeaderBytes);
            have = capacity;
        }
        WriteHeader(h, have, 0);
        return h;
    }
    return nullptr;
}

BlockHeader* TakeFromTop(size_t capacity) {
    size_t need = HeaderBytes + capacity;
    if (need > H.BlockEnd - H.Top) return nullptr;
    auto* h = reinterpret_cast<BlockHeader*>(H.Base + H.Top);
    H.Top += need;
    WriteHeader(h, capacity, 0);
    // Keep a stretch of poisoned memory beyond the top, so an overrun of the
    // last block is caught as well.
    size_t wanted = H.Top + PoisonAhead;
    if (wanted > H.Reserved) wanted = H.Reserved;
    if (wanted > H.PoisonedTo) {
        HEAP_POISON(H.Base + H.PoisonedTo, wanted - H.PoisonedTo);
        H.PoisonedTo = wanted;
    }
    return h;
}

}  // namespace

void SetHeapFailureHandler(HeapFailureHandler handler) { H.OnFailure = handler; }

void* HeapAlloc(size_t bytes) {
    EnsureReady();
    // While the block is shrunk the extent's pages are gone, free lists included.
    if (bytes > H.Limit || H.BlockEnd < H.Top) Fail(bytes);
    size_t capacity = bytes == 0 ? Granule : RoundUp(bytes, Granule);
    BlockHeader* h = nullptr;
    if (capacity <= SmallLimit) {
        size_t cls = capacity / Granule - 1;
        h = H.SmallFree[cls];
        if (h) {
            H.SmallFree[cls] = NextFree(h);
            return HandOut(h, capacity, bytes);
        }
        h = TakeFromTop(capacity);
        if (!h) h = TakeLarge(capacity);  // last resort before failing
    } else {
        h = TakeLarge(capacity);
        if (!h) h = TakeFromTop(capacity);
    }
    if (!h) Fail(bytes);
    return HandOut(h, size_t(ReadHeader(h).Capacity), bytes);
}

void HeapFree(void* block) {
    if (!block) return;
    if (H.BlockEnd < H.Top) Fail(0);
    auto* h = reinterpret_cast<BlockHeader*>(static_cast<uint8_t*>(block) - HeaderBytes);
    BlockHeader header = ReadHeader(h);
    if ((header.Requested & FreeMark) || header.Capacity == 0 || header.Capacity % Granule != 0 ||
        header.Requested > header.Capacity) {
        static const char message[] = "report heap: freed block is not in use\n";
        (void)!::write(2, message, sizeof message - 1);
        std::abort();
    }
    H.Live -= size_t(header.Requested);
    size_t capacity = size_t(header.Capacity);
    if (UserOf(h) + capacity == H.Base + H.Top) {
        // The topmost block: give its room back to the extent.
        WriteHeader(h, capacity, FreeMark);
        H.Top -= HeaderBytes + capacity;
        HEAP_POISON(UserOf(h), capacity);
        return;
    }
    PushFree(h, capacity);
}

uint8_t* HeapBase() {
    EnsureReady();
    return H.Base;
}

size_t HeapUsedBytes() {
    EnsureReady();
    return H.Top;
}

size_t HeapLimit() {
    EnsureReady();
    return H.Limit;
}

size_t HeapLiveBytes() {
    EnsureReady();
    return H.Live;
}

namespace {
// Gives the pages of the used extent from `from` on back to the host.
void ReleasePagesFrom(size_t from) {
    from = RoundUp(from, PageSize());
    size_t to = RoundUp(H.Top, PageSize());
    if (to > H.Reserved) to = H.Reserved;
    if (from < to) ::madvise(H.Base + from, to - from, MADV_DONTNEED);
}
}  // namespace

void HeapReleasePages() {
    EnsureReady();
    ReleasePagesFrom(0);
}

namespace {
// After the extent was made readable as a whole, poisons it again block by
// block: the extent is a plain sequence of blocks, each a header and its
// capacity, so the headers say what is in use.
void RepoisonExtent() {
#if defined(__SANITIZE_ADDRESS__)
    size_t at = 0;
    while (at + HeaderBytes <= H.Top) {
        auto* h = reinterpret_cast<BlockHeader*>(H.Base + at);
        BlockHeader header = *h;
        size_t capacity = size_t(header.Capacity);
        if (capacity == 0 || capacity % Granule != 0 || capacity > H.Top - at - HeaderBytes) break;
        HEAP_POISON(h, HeaderBytes + capacity);
        if (!(header.Requested & FreeMark)) HEAP_UNPOISON(UserOf(h), size_t(header.Requested));
        at += HeaderBytes + capacity;
    }
#endif
}
}  // namespace

void HeapOpenImage() {
    EnsureReady();
    HEAP_UNPOISON(H.Base, H.Top);
}

void HeapCloseImage() {
    EnsureReady();
    RepoisonExtent();
}

bool HeapSetBlockEnd(size_t end) {
    EnsureReady();
    if (end > H.Limit) return false;
    if (end < H.Top) ReleasePagesFrom(end);
    H.BlockEnd = end;
    return true;
}

size_t HeapBlockEnd() {
    EnsureReady();
    return H.BlockEnd;
}

void HeapResetForTest() {
    if (H.Ready) {
        HEAP_UNPOISON(H.Base, H.PoisonedTo);
        ::munmap(H.Base, H.Reserved);
    }
    HeapFailureHandler handler = H.OnFailure;
    H = HeapState{};
    H.OnFailure = handler;
    Reserve();
}
