// Benchmarks read a host directory as drive C:.
#pragma once

#include "state/state.h"
#include "platform/dosfs/drivemap.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Maps C: to `root` and selects it, once per run as the program does;
// false (with the reason on stderr) when the drive map refuses it.
inline bool SelectBenchDrive(const std::string& root) {
    ::setenv("DORVA_DRIVES", ("C=" + root).c_str(), 1);
    std::string error;
    if (!LoadDriveMap(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    SelectedDrive = 3;
    DriveText = "C:";
    return true;
}
