/*
 * Folds memory into a running sum, 8 bytes at a time in the host's byte order, then any shorter
 * tail; each word is mixed with all before it, so order matters.
 */
#include "platform/host/checksum.h"

#include <cstring>

namespace {

uint64_t Mix(uint64_t sum, uint64_t word) {
    sum ^= word;
    sum *= 0x9E3779B97F4A7C15ull;
    return sum ^ (sum >> 29);
}

}  // namespace

uint64_t FoldChecksum(uint64_t sum, const void* piece, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(piece);
    size_t at = 0;
    for (; at + 8 <= length; at += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + at, 8);
        sum = Mix(sum, word);
    }
    if (at < length) {
        // The tail's length goes in too, so that trailing zeros count.
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, length - at);
        // A tail of 3 bytes XORs 3 into the top byte.
        sum = Mix(sum, word ^ (uint64_t(length - at) << 56));
    }
    return sum;
}
