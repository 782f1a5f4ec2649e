// The DOS clock and the packed date and time of directory entries.
#include "platform/dosfs/dostime.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Checks that PackDateTime counts years from 1980 and halves the seconds, and that a time outside
// 1980 to 2107 packs as the nearest end of that range. A loose check of DosGetDateTime follows.
TEST(DosTime, PackedTimesAreClampedToTheYearsTheyCanHold) {
    const struct {
        DosDateTime Time;
        // The 31 seconds of the first case pack as 15; 0x00210000 is year 0, month 1, day 1.
        uint32_t Packed;
    } cases[] = {
        {{2000, 6, 15, 13, 45, 31}, (20u << 25) | (6u << 21) | (15u << 16) | (13u << 11) | (45u << 5) | 15u},
        {{1980, 1, 1, 0, 0, 0}, 0x00210000u},
        {{1979, 12, 31, 23, 59, 59}, 0x00210000u},
        {{1900, 5, 5, 5, 5, 5}, 0x00210000u},
        {{2107, 12, 31, 23, 59, 59}, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
        {{2108, 1, 1, 0, 0, 0}, (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u},
    };
    for (const auto& c : cases) EXPECT_EQ(PackDateTime(c.Time), c.Packed) << c.Time.Year;
    DosDateTime now = DosGetDateTime();
    EXPECT_GE(now.Year, 2024);
    EXPECT_GE(now.Month, 1);
    EXPECT_LE(now.Month, 12);
}

}  // namespace
