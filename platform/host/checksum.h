// A 64-bit checksum of memory that goes out to a file and must come back
// unchanged (the swapped image, the names put away): taken piece by piece
// in order, each piece folded into the sum so far; every piece but the
// last is a multiple of 8 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

uint64_t FoldChecksum(uint64_t sum, const void* piece, size_t length);
