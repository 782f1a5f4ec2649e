// Sums of sizes.
#pragma once

#include <cstdint>

// Adds sizes and totals without overflow: they saturate at the largest
// value, so that a sum never wraps and every order of adding agrees.
inline uint64_t AddSizes(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
