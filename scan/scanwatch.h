// A running scan beside the DOS screen: row 26 and the title show the
// directories and files read so far and the host path of the directory
// being read, at most ten times a second, so a long scan shows where it
// is. Inside the 80 x 25 screen only the gauge moves, as it always did.
#pragma once

#include "platform/dosfs/dostree.h"

#include <cstdint>
#include <string>

// "PATH: 1,234 directories, 56,789 files read" (a count of one in the
// singular).
std::string ScanWatchText(const std::string& hostPath, uint64_t dirs, uint64_t files);

// A scan starts: its counts from 0, and the first directory is shown.
void BeginScanWatch();
// Before the walk reads `dir`: shown when a tenth of a second has passed
// since the last showing (nothing at all where no row 26 or title is).
void WatchScan(const DosTreeWalk& walk, uint32_t dir);
