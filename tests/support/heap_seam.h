// The report heap as the tests see it: emptied between tests, and its
// figures summed from its blocks' own headers, so that a test can show
// which memory is in use without the program keeping a count for it.
#pragma once

#include <cstddef>

// Empties the heap and maps its region again, with the limit that
// DORVA_HEAP_LIMIT names now. The failure handler stays.
void HeapResetForTest();
// Bytes asked for by the blocks in use.
size_t HeapLiveBytes();
// Bytes asked for by one block in use (as HeapAlloc handed it out); 0 for null.
size_t HeapBlockBytes(const void* block);
