// Objects one thread makes for others to use and give back: each goes back
// to the thread that made it, to be made again there with what room it
// kept. The heap then sees every object made and freed by one thread only;
// freed by another, the arena's lock of the thread making them would be
// met for every one.
#pragma once

#include <atomic>
#include <cstddef>

// T has a `T* NextFree` for the lists. The owner alone takes objects and
// gives back its own as it likes; any thread gives back to Returned.
template <class T>
struct alignas(64) HomeCache {
    std::atomic<T*> Returned{nullptr};  // given back by other threads
    std::atomic<size_t> ReturnedCount{0};
    T* Free = nullptr;  // the owner's, ready to make again
    size_t FreeCount = 0;

    // The owner: an object given back, or null. Beyond `most` of them
    // waiting, those given back meanwhile are freed (by the owner).
    T* Take(size_t most) {
        if (!Free) {
            T* list = Returned.exchange(nullptr, std::memory_order_acquire);
            size_t taken = 0;
            while (list) {
                T* next = list->NextFree;
                if (FreeCount < most) {
                    Keep(list);
                } else {
                    delete list;
                }
                list = next;
                taken++;
            }
            ReturnedCount.fetch_sub(taken, std::memory_order_relaxed);
        }
        T* t = Free;
        if (!t) return nullptr;
        Free = t->NextFree;
        FreeCount--;
        t->NextFree = nullptr;
        return t;
    }

    // Any thread; `own` only for the owner. At most `most` wait in each
    // list: beyond, the object is freed here (while its owner does not
    // make any, what is given back to it would only grow).
    void GiveBack(T* t, bool own, size_t most) {
        if (own) {
            if (FreeCount < most) {
                Keep(t);
            } else {
                delete t;
            }
            return;
        }
        if (ReturnedCount.fetch_add(1, std::memory_order_relaxed) >= most) {
            ReturnedCount.fetch_sub(1, std::memory_order_relaxed);
            delete t;
            return;
        }
        T* top = Returned.load(std::memory_order_relaxed);
        do {
            t->NextFree = top;
        } while (!Returned.compare_exchange_weak(top, t, std::memory_order_release, std::memory_order_relaxed));
    }

    // Frees every object it holds, when no thread uses it any more.
    void Empty() {
        for (T* list : {Free, Returned.exchange(nullptr, std::memory_order_acquire)}) {
            while (list) {
                T* next = list->NextFree;
                delete list;
                list = next;
            }
        }
        Free = nullptr;
        FreeCount = 0;
        ReturnedCount.store(0, std::memory_order_relaxed);
    }

private:
    void Keep(T* t) {
        t->NextFree = Free;
        Free = t;
        FreeCount++;
    }
};
