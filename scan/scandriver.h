// The scan: fills the LineTable with the report of the selected drive.
#pragma once

#include "platform/dosfs/dostree.h"
#include "scan/scanprogress.h"

#include <cstdint>

// Shows the scan box and gauge, empties the table and builds header, tree
// lines (memory or disk mode, as UseMemoryBuffer says) and footer. The
// drive's tree is walked as the settings say (the program's: as they are).
void ScanDrive(const TreeWalkSettings& walkSettings = TreeWalkSettings());

// Redraws the scan gauge (60 wide) on the current row and shows the screen
// at once when the gauge changed: the scan does not wait for keys, so
// nothing else would show its progress.
void ShowScanGauge(double done, double total);
