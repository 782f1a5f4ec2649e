// Sorting on several cores gives what sorting on one gives.
#include "platform/host/parallelsort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(ParallelSortTest, SortsAsStdSortAtEverySize) {
    std::mt19937_64 random(26);
    // Sizes around where it goes parallel and where its parts split
    // unevenly, with few distinct values (many equal) and many.
    const struct {
        size_t Size;
        uint64_t Values;
    } cases[] = {{0, 10},      {1, 10},      {2, 2},       {1000, 5},   {32767, 1000000}, {32768, 1000000},
                 {32769, 7},   {65537, 3},   {100003, 1u << 30}, {200000, 1u << 20}, {262147, 2}};
    for (const auto& c : cases) {
        std::vector<uint64_t> items(c.Size);
        for (uint64_t& v : items) v = random() % c.Values;
        std::vector<uint64_t> want = items;
        std::sort(want.begin(), want.end());
        ParallelSort(items);
        EXPECT_EQ(items, want) << c.Size << " items of " << c.Values << " values";
    }
    // Already sorted, and the other way round.
    std::vector<uint64_t> up(150000), down(150000);
    for (size_t i = 0; i < up.size(); i++) up[i] = i, down[i] = up.size() - i;
    std::vector<uint64_t> sortedUp = up, sortedDown = down;
    std::sort(sortedDown.begin(), sortedDown.end());
    ParallelSort(up);
    ParallelSort(down);
    EXPECT_EQ(up, sortedUp);
    EXPECT_EQ(down, sortedDown);
}

}  // namespace
