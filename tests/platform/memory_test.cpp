// The memory block resize: a shrunk block gives the heap's pages back and
// takes no allocations; grown back, the heap works again.
#include "platform/process/heap.h"
#include "platform/process/memory.h"
#include "support/heap_seam.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Refused {};
[[noreturn]] void Refuse(size_t) { throw Refused{}; }

TEST(MemoryBlock, ShrinkingGivesThePagesBackAndGrowingTakesThemAgain) {
    ::unsetenv("DORVA_HEAP_LIMIT");
    HeapResetForTest();
    SetHeapFailureHandler(Refuse);
    auto* block = static_cast<uint8_t*>(HeapAlloc(200000));
    std::memset(block, 0xA5, 200000);
    size_t full = DosMemoryBlockParagraphs();
    EXPECT_EQ(SwapBoundaryAddress() + HeapUsedBytes(), HeapTopAddress());

    ASSERT_EQ(DosResizeMemoryBlock(ResidentParagraphs), 0);
    EXPECT_EQ(DosMemoryBlockParagraphs(), ResidentParagraphs);
    EXPECT_THROW(HeapAlloc(16), Refused) << "nothing is handed out while the block is shrunk";
    EXPECT_EQ(DosResizeMemoryBlock(full + 1), 8) << "not past the heap's limit";
    EXPECT_EQ(DosResizeMemoryBlock(ResidentParagraphs - 1), 9);

    ASSERT_EQ(DosResizeMemoryBlock(full), 0);
    EXPECT_EQ(DosMemoryBlockParagraphs(), full);
    // The old contents went with the pages.
    HeapOpenImage();
    std::vector<uint8_t> zeros(200000, 0);
    EXPECT_EQ(std::memcmp(block, zeros.data(), zeros.size()), 0);
    HeapCloseImage();
    SetHeapFailureHandler(nullptr);
    HeapResetForTest();
    EXPECT_NE(HeapAlloc(16), nullptr);
}

}  // namespace
