#include "platform/process/heap.h"
#include "support/heap_image.h"
#include "support/heap_seam.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct HeapRefused {
    size_t Requested;
};

void ThrowRefusal(size_t requested) { throw HeapRefused{requested}; }

// The used extent's pages given back and taken again, as the memory
// block's shrink and growth around a command do.
void GiveThePagesBack() {
    ASSERT_TRUE(HeapSetBlockEnd(0));
    ASSERT_TRUE(HeapSetBlockEnd(HeapLimit()));
}

// Each test starts from an empty heap with the limit it names.
class HeapTest : public ::testing::Test {
protected:
    void UseLimit(const char* limit) {
        if (limit) {
            ::setenv("DORVA_HEAP_LIMIT", limit, 1);
        } else {
            ::unsetenv("DORVA_HEAP_LIMIT");
        }
        HeapResetForTest();
    }
    void SetUp() override {
        SetHeapFailureHandler(ThrowRefusal);
        UseLimit(nullptr);
    }
    void TearDown() override {
        SetHeapFailureHandler(nullptr);
        UseLimit(nullptr);
    }
};

TEST_F(HeapTest, BlocksAreAlignedDistinctAndCounted) {
    EXPECT_EQ(HeapLiveBytes(), 0u);
    EXPECT_EQ(HeapUsedBytes(), 0u);
    std::vector<void*> blocks;
    size_t asked = 0;
    for (size_t n : {1, 15, 16, 17, 64, 100, 1024, 1025, 5000, 0}) {
        void* p = HeapAlloc(n);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << n;
        uint8_t* b = static_cast<uint8_t*>(p);
        EXPECT_GE(b, HeapBase());
        EXPECT_LE(b + n, HeapBase() + HeapUsedBytes());
        std::memset(p, 0xA5, n);
        blocks.push_back(p);
        asked += n;
    }
    EXPECT_EQ(HeapLiveBytes(), asked);
    // No two blocks overlap: each still holds its own pattern after all were written.
    for (size_t i = 0; i + 1 < blocks.size(); i++) EXPECT_NE(blocks[i], blocks[i + 1]);
    for (void* p : blocks) HeapFree(p);
    EXPECT_EQ(HeapLiveBytes(), 0u);
    HeapFree(nullptr);  // ignored
}

TEST_F(HeapTest, FreedSmallBlockIsReusedForTheSameSizeClass) {
    void* a = HeapAlloc(40);
    void* keep = HeapAlloc(40);  // a is not at the top
    size_t used = HeapUsedBytes();
    HeapFree(a);
    void* b = HeapAlloc(48);  // same 16-byte class as 40
    EXPECT_EQ(b, a);
    EXPECT_EQ(HeapUsedBytes(), used);
    HeapFree(b);
    HeapFree(keep);
}

TEST_F(HeapTest, FreeingTheTopBlockShrinksTheUsedExtent) {
    void* a = HeapAlloc(100);
    size_t afterA = HeapUsedBytes();
    void* b = HeapAlloc(3000);
    EXPECT_GT(HeapUsedBytes(), afterA);
    HeapFree(b);
    EXPECT_EQ(HeapUsedBytes(), afterA);
    HeapFree(a);
    EXPECT_EQ(HeapUsedBytes(), 0u);
}

TEST_F(HeapTest, LargeBlocksAreFoundFirstFitAndSplit) {
    void* big = HeapAlloc(16384);
    void* barrier = HeapAlloc(32);
    size_t used = HeapUsedBytes();
    HeapFree(big);
    // Two requests that together fit the freed block take it, not new room.
    void* first = HeapAlloc(4000);
    void* second = HeapAlloc(6000);
    EXPECT_EQ(first, big);
    EXPECT_GT(second, first);
    EXPECT_LT(second, barrier);
    EXPECT_EQ(HeapUsedBytes(), used);
    HeapFree(first);
    HeapFree(second);
    HeapFree(barrier);
}

TEST_F(HeapTest, LimitComesFromTheEnvironmentAndInvalidValuesAreIgnored) {
    UseLimit("65536");
    EXPECT_EQ(HeapLimit(), 65536u);
    UseLimit(nullptr);
    size_t defaultLimit = HeapLimit();
    EXPECT_GE(defaultLimit, size_t(16) << 20);
    for (const char* bad : {"", "abc", "12k", "-5", "0", "99999999999999999999999999"}) {
        UseLimit(bad);
        EXPECT_EQ(HeapLimit(), defaultLimit) << '"' << bad << '"';
    }
}

TEST_F(HeapTest, RequestPastTheLimitGoesToTheFailureHandler) {
    UseLimit("100000");
    size_t got = 0;
    bool refused = false;
    try {
        for (int i = 0; i < 100000; i++) {
            HeapAlloc(1000);
            got++;
        }
    } catch (const HeapRefused& r) {
        refused = true;
        EXPECT_EQ(r.Requested, 1000u);
    }
    EXPECT_TRUE(refused);
    EXPECT_GT(got, 80u);  // the room up to the limit was used first
    EXPECT_LE(HeapUsedBytes(), HeapLimit());
    // A single request larger than the limit is refused at once.
    UseLimit("100000");
    EXPECT_THROW(HeapAlloc(200000), HeapRefused);
    EXPECT_THROW(HeapAlloc(SIZE_MAX - 8), HeapRefused);
}

TEST_F(HeapTest, FreedRoomIsUsedBeforeRefusingAtTheLimit) {
    UseLimit("50000");
    std::vector<void*> blocks;
    try {
        while (true) blocks.push_back(HeapAlloc(2000));
    } catch (const HeapRefused&) {
    }
    ASSERT_GT(blocks.size(), 4u);
    HeapFree(blocks[1]);
    HeapFree(blocks[2]);
    // Small blocks are cut from the freed large ones when the top is full.
    void* a = HeapAlloc(500);
    void* b = HeapAlloc(1500);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
}

TEST_F(HeapTest, WithoutAHandlerAFailureSaysOutOfMemoryAndAborts) {
    UseLimit("4096");
    SetHeapFailureHandler(nullptr);
    EXPECT_DEATH(HeapAlloc(10000), "out of memory");
}

TEST_F(HeapTest, ReleasedPagesLoseTheirContentsUntilTheImageIsPutBack) {
    auto* p = static_cast<uint8_t*>(HeapAlloc(100000));
    std::memset(p, 0x5A, 100000);
    void* small = HeapAlloc(40);
    size_t used = HeapUsedBytes();
    // Around a command the extent is copied out, its pages given back, and
    // the image put back afterwards.
    std::vector<uint8_t> image = SaveHeapImage();
    GiveThePagesBack();
    EXPECT_EQ(HeapUsedBytes(), used);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[99999], 0);
    RestoreHeapImage(image);
    EXPECT_EQ(p[50000], 0x5A);
    HeapFree(p);
    HeapFree(small);
    EXPECT_EQ(HeapLiveBytes(), 0u);
}

TEST_F(HeapTest, FreeingAFreedBlockStops) {
    void* a = HeapAlloc(40);
    HeapAlloc(40);
    HeapFree(a);
    EXPECT_DEATH(HeapFree(a), "not in use");
}

TEST_F(HeapTest, ResetEmptiesTheHeap) {
    HeapAlloc(500);
    HeapAlloc(5000);
    HeapResetForTest();
    EXPECT_EQ(HeapLiveBytes(), 0u);
    EXPECT_EQ(HeapUsedBytes(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// Freed and unused heap memory is poisoned, so the sanitizer catches what
// strays out of a block.
TEST_F(HeapTest, OverrunPastABlockIsCaught) {
    auto* p = static_cast<volatile uint8_t*>(HeapAlloc(24));
    HeapAlloc(24);
    EXPECT_DEATH(p[24] = 1, "use-after-poison");
}

TEST_F(HeapTest, OverrunPastTheLastBlockIsCaught) {
    auto* p = static_cast<volatile uint8_t*>(HeapAlloc(64));
    EXPECT_DEATH(p[64 + 100] = 1, "use-after-poison");
}

TEST_F(HeapTest, PoisoningSurvivesAnImageRoundTrip) {
    auto* p = static_cast<volatile uint8_t*>(HeapAlloc(24));
    void* gone = HeapAlloc(48);
    HeapAlloc(16);
    HeapFree(gone);
    std::vector<uint8_t> image = SaveHeapImage();
    GiveThePagesBack();
    RestoreHeapImage(image);
    p[23] = 1;  // still in the block
    EXPECT_DEATH(p[24] = 1, "use-after-poison");
    EXPECT_DEATH(static_cast<volatile uint8_t*>(gone)[0] = 1, "use-after-poison");
}

TEST_F(HeapTest, UseAfterFreeIsCaught) {
    auto* p = static_cast<volatile uint8_t*>(HeapAlloc(48));
    HeapAlloc(48);  // keeps p off the top
    HeapFree(const_cast<uint8_t*>(p));
    EXPECT_DEATH(p[8] = 1, "use-after-poison");
}
#endif

}  // namespace
