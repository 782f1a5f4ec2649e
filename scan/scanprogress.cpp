/*
 * Holds the scan's shared totals; ScanDrive and BeginScanWatch reset them.
 */
#include "scan/scanprogress.h"

int64_t UsedBytes = 0;
uint64_t ScannedBytes = 0;
uint64_t ScannedDirs = 0;
uint64_t ScannedFiles = 0;
