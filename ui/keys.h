// Key codes as the screens test them:
// a typed character, or the scan code that follows the 0 of an extended key,
// in one value space (so "H" is Up, "K" is Left).
#pragma once

#include <cstdint>

constexpr uint8_t KeyEnter = 13, KeyEsc = 27, KeyStar = '*';
constexpr uint8_t ScanHome = 71, ScanUp = 72, ScanPgUp = 73, ScanEnd = 79, ScanDown = 80, ScanPgDn = 81;
constexpr uint8_t ScanLeft = 75, ScanRight = 77, ScanF1 = 59, ScanF10 = 68;

// "a" to "z" become "A" to "Z"; every other code stays.
inline uint8_t UpperKey(uint8_t k) { return (k >= 'a' && k <= 'z') ? static_cast<uint8_t>(k - 32) : k; }
