/*
 * Takes a host tree through export and load in turn, where a failure in one step keeps the later
 * ones from running.
 */
#include "support/saved_fixture.h"

#include "platform/dosfs/loadedscan.h"
#include "platform/host/exporttree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fcntl.h>
#include <unistd.h>

void LoadAsSavedScan(const std::string& hostRoot, SavedFixture& out) {
    // A failing ASSERT returns at once, so the zero set here stays unless the load succeeds.
    out.Drive = 0;
    out.ScanPath = out.Files.Root() + "/scan.json";
    int fd = ::open(out.ScanPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << out.ScanPath;
    ExportCount count;
    std::string error;
    const bool written = ExportHostTree(hostRoot, fd, false, "test", count, error);
    ::close(fd);
    ASSERT_TRUE(written) << error;
    int drive = 0;
    ASSERT_EQ(LoadSavedScan(out.ScanPath, SIZE_MAX, drive, error), LoadOutcome::Done) << error;
    out.Drive = drive;
}

// Drives count from 1: 4 gives 'A' + 3, so "D:".
std::string DriveName(int drive) { return std::string(1, char('A' + drive - 1)) + ":"; }
