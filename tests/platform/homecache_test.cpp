// Objects given back to the thread that made them, by many threads at
// once: none is handed out twice, none is lost (the leak check sees what
// is), and no list holds more than its bound.
#include "platform/host/homecache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Thing {
    std::atomic<int> InUse{0};
    Thing* NextFree = nullptr;
};

TEST(HomeCache, ObjectsGivenBackByManyThreadsAreMadeAgainOnceEachAndBounded) {
    constexpr size_t Most = 8;
    constexpr int Givers = 4;
    constexpr int PerGiver = 20000;
    HomeCache<Thing> cache;
    // The owner makes things and passes them out; the givers give them back.
    std::vector<std::atomic<Thing*>> slots(64);
    std::atomic<int> given{0};
    std::atomic<bool> failed{false};  // a thing handed out twice
    std::atomic<bool> overrun{false};
    std::vector<std::thread> givers;
    for (int g = 0; g < Givers; g++) {
        givers.emplace_back([&, g] {
            for (size_t k = size_t(g);; k = (k + Givers) % slots.size()) {
                if (given.load() >= Givers * PerGiver) return;
                Thing* t = slots[k].exchange(nullptr);
                if (!t) continue;
                if (t->InUse.exchange(0) != 1) failed = true;
                cache.GiveBack(t, false, Most);
                given++;
            }
        });
    }
    size_t reused = 0;
    while (given.load() < Givers * PerGiver) {
        for (std::atomic<Thing*>& slot : slots) {
            if (slot.load()) continue;
            Thing* t = cache.Take(Most);
            if (t) {
                reused++;
            } else {
                t = new Thing;
            }
            if (t->InUse.exchange(1) != 0) failed = true;
            // The count runs over for a moment by those giving back at once.
            if (cache.FreeCount > Most || cache.ReturnedCount.load() > Most + Givers) overrun = true;
            slot.store(t);
        }
    }
    for (std::thread& t : givers) t.join();
    for (std::atomic<Thing*>& slot : slots) {
        if (Thing* t = slot.exchange(nullptr)) cache.GiveBack(t, true, Most);
    }
    EXPECT_FALSE(failed.load());
    EXPECT_FALSE(overrun.load());
    EXPECT_GT(reused, 0u);
    EXPECT_LE(cache.FreeCount, Most);
    cache.Empty();
    EXPECT_EQ(cache.FreeCount, 0u);
    EXPECT_EQ(cache.Take(Most), nullptr);
}

}  // namespace
