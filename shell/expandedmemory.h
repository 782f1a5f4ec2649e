// Expanded memory through the manager behind INT 67h: presence, the page
// frame, reserving and releasing pages. None of these writes to the screen
// or stops the program; each gives a plain value to test.
#pragma once

#include <cstdint>

constexpr uint16_t NoExpandedHandle = 0xFFFF;
constexpr uint32_t ExpandedPageBytes = 16384;

bool HasExpandedMemory();
uint16_t ExpandedFrameSegment();                      // 0 when the call fails
uint16_t ReserveExpandedPages(uint16_t pageCount);    // NoExpandedHandle when it fails
void ReleaseExpandedHandle(uint16_t handle);
