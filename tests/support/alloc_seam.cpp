/*
 * Routes the global forms of operator new through Allocate, which uses malloc, counts the calls
 * made off the arming thread and turns one of them into a refusal. Arming sets the target values
 * before the flag; stopping clears the flag and hands back the count.
 */
#include "support/alloc_seam.h"

#include <atomic>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace {

std::atomic<bool> Armed{false};
std::atomic<long> Made{0};
long FailAt = 0;
pid_t ArmingThread = 0;

void* Allocate(std::size_t bytes) {
    // malloc(0) may return null, which would pass for a refusal here, while operator new must give
    // a non-null pointer.
    if (bytes == 0) bytes = 1;
    bool fails = false;
    if (Armed.load(std::memory_order_acquire) && ::gettid() != ArmingThread) {
        // fetch_add gives the count before this call: with FailAt 3 the third call reads 2, and 2
        // + 1 matches. Later calls are still counted but go through.
        fails = Made.fetch_add(1, std::memory_order_relaxed) + 1 == FailAt;
    }
    for (;;) {
        void* p = fails ? nullptr : std::malloc(bytes);
        if (p) return p;
        fails = false;  // the handler runs once for the failure; a retry is the heap's
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void FailNthAllocationOffThisThread(long n) {
    FailAt = n;
    ArmingThread = ::gettid();
    Made.store(0);
    // Set last, with release: a thread that sees the flag by its acquire load also sees FailAt and
    // ArmingThread, which are not atomic.
    Armed.store(true, std::memory_order_release);
}

long StopFailingAllocations() {
    Armed.store(false, std::memory_order_release);
    return Made.load();
}

void* operator new(std::size_t bytes) { return Allocate(bytes); }
void* operator new[](std::size_t bytes) { return Allocate(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    try {
        return Allocate(bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t bytes, const std::nothrow_t& tag) noexcept { return operator new(bytes, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
