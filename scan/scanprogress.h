// How far a scan has come, for its gauge: the walks add each directory's
// bytes as they read it and show the gauge with the function the scan
// driver gives them.
#pragma once

#include <cstdint>

extern int64_t UsedBytes;      // total minus free space, the gauge's full scale
extern uint64_t ScannedBytes;  // bytes of the directories read so far (it saturates)
extern uint64_t ScannedDirs;   // directories read so far
extern uint64_t ScannedFiles;  // and the files in them

// Draws the scan gauge for `done` of `total`.
using ShowGaugeFn = void (*)(double done, double total);
