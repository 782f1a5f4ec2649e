// The scan: fills the LineTable with the report of the selected drive.
#pragma once

#include <cstdint>

extern int64_t UsedBytes;     // total minus free space, the gauge's full scale
extern uint64_t ScannedBytes;  // bytes of the directories read so far (it saturates)

// Shows the scan box and gauge, empties the table and builds header, tree
// lines (memory or disk mode, as UseMemoryBuffer says) and footer.
void ScanDrive();

// Redraws the scan gauge (60 wide) on the current row and shows the screen
// at once when the gauge changed: the scan does not wait for keys, so
// nothing else would show its progress.
void ShowScanGauge(double done, double total);
