// The refusal of every command that would reach the host through a drive
// that shows a saved scan: the drive holds what a scan once read, not the
// files themselves, so nothing may be changed, run or read there.
#pragma once

#include <string>

// True, after a box that says so, when `drive` (1 = A) shows a saved scan;
// false at once for a host drive. Leaves the text window at MainArea.
bool RefuseOnSavedScan(int drive);
// The same for the drive a DOS path names ("T:\DIR\FILE.TXT"), the current
// drive for a path without one.
bool RefuseOnSavedScanPath(const std::string& dosPath);
// Whether that drive shows a saved scan; no box.
bool IsSavedScanPath(const std::string& dosPath);
// What the row beside the DOS screen says of a saved scan's drive while the
// help is read (host text): what the box says, and the file while the row
// has room. Empty for a host drive.
std::string SavedScanNote(int drive);
