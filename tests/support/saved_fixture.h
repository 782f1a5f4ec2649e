// A host fixture tree loaded as a saved scan, as "dorva -f FILE" loads the
// export of it. The tree stays on disk at the path the scan names, so a
// command that reached the host through the loaded drive would be seen
// touching it.
#pragma once

#include "support/test_support.h"

#include <string>

struct SavedFixture {
    TempTree Files;  // holds the scan file, apart from the fixture tree
    std::string ScanPath;
    int Drive = 0;  // the loaded drive's number (4 for D:), 0 when it failed
};

// Writes the export of the host directory `hostRoot` to a file of its own
// and loads that with LoadSavedScan, which maps it to the first free
// letter from D: on; fails the test (Drive 0) when either step fails.
void LoadAsSavedScan(const std::string& hostRoot, SavedFixture& out);
// The drive's letter and colon ("D:").
std::string DriveName(int drive);
