// Threads started away from their maker's processor: the body runs, the
// join waits for it, and once running the thread may go wherever its maker
// could (it starts on fewer processors only).
#include "platform/host/hostthread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <utility>
#include <vector>

namespace {

TEST(HostThread, RunsItsBodyOnTheProcessorsItsMakerHas) {
    cpu_set_t maker;
    ASSERT_EQ(sched_getaffinity(0, sizeof maker, &maker), 0);
    cpu_set_t seen;
    CPU_ZERO(&seen);
    std::atomic<bool> ran{false};
    HostThread t([&] {
        sched_getaffinity(0, sizeof seen, &seen);
        ran = true;
    });
    t.Join();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(CPU_EQUAL(&seen, &maker));
}

TEST(HostThread, ManyAtOnceEachRunOnceAndAreJoinedMovedOrDropped) {
    std::atomic<int> runs{0};
    std::vector<HostThread> threads;
    for (int i = 0; i < 32; i++) threads.emplace_back([&] { runs++; });
    // Moved from one place to another, each is still joined once.
    HostThread moved = std::move(threads.back());
    threads.pop_back();
    moved.Join();
    moved.Join();  // a second join does nothing
    for (HostThread& t : threads) t.Join();
    EXPECT_EQ(runs, 32);
    {
        HostThread dropped([&] { runs++; });
    }  // its end waits for it
    EXPECT_EQ(runs, 33);
    HostThread none;
    none.Join();  // never started: nothing to wait for
}

}  // namespace
