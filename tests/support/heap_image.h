// Copies of the report heap's used extent as a whole, for tests that check
// what the swap engine relies on: the image opened, copied, closed again
// (so the sanitizer's marks of live blocks come back from the headers).
#pragma once

#include "platform/process/heap.h"

#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> SaveHeapImage() {
    std::vector<uint8_t> image(HeapUsedBytes());
    HeapOpenImage();
    if (!image.empty()) std::memcpy(image.data(), HeapBase(), image.size());
    HeapCloseImage();
    return image;
}

inline void RestoreHeapImage(const std::vector<uint8_t>& image) {
    HeapOpenImage();
    if (!image.empty()) std::memcpy(HeapBase(), image.data(), image.size());
    HeapCloseImage();
}
