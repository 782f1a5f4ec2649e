// Shared pieces of the browse tests: a fixture tree as drive C: with a
// scripted console, reading boxes back off the screen, and a digest of a
// host tree to show that it is unchanged.
#pragma once

#include "support/headless_console.h"
#include "support/test_support.h"
#include "support/tree_digest.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

class BrowseTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Cells x1..x2 of screen row y as UTF-8, trailing blanks removed.
    std::string Cells(int x1, int x2, int y) const;
    // True when some screen row holds the text (UTF-8).
    bool ScreenShows(const std::string& text) const;
    // Fills the LineTable by a scan of the fixture drive; the index of the
    // line whose path is `path`, 0 when there is none.
    int ScanAndFind(const std::string& path);
    int LineOfPath(const std::string& path) const;

    TempTree Tree;
    HeadlessConsole Console;
};

// A host time for a local date and time.
time_t LocalTime(int year, int month, int day, int hour, int minute, int second);
// Sets the modification time of a host path (not following a symlink).
void SetModTime(const std::string& path, time_t t);

// Whether a host path exists (a dangling symlink exists).
bool HostExists(const std::string& path);

// Key codes as the keyboard gives them.
inline std::string Extended(char scanCode) { return std::string(1, '\0') + scanCode; }
