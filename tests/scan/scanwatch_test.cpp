// What a running scan shows beside the DOS screen: the directory being
// read with the counts so far, first at once, then at most ten times a
// second; nothing where there is no row 26 or title.
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "scan/scandriver.h"
#include "scan/scanwatch.h"
#include "state/state.h"
#include "support/headless_console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

using ScanWatchTest = ReportTest;

TEST(ScanWatchText, CountsInGroupsOfThreeDigitsAndOneInTheSingular) {
    const struct {
        uint64_t Dirs, Files;
        const char* Text;
    } cases[] = {
        {0, 0, "/srv: 0 directories, 0 files read"},
        {1, 1, "/srv: 1 directory, 1 file read"},
        {999, 1000, "/srv: 999 directories, 1,000 files read"},
        {1234567, 12, "/srv: 1,234,567 directories, 12 files read"},
    };
    for (const auto& c : cases) EXPECT_EQ(ScanWatchText("/srv", c.Dirs, c.Files), c.Text);
}

TEST_F(ScanWatchTest, TheFirstDirectoryAtOnceThenAtMostTenTimesASecondInBothModes) {
    for (int i = 0; i < 300; i++) Tree.File("d" + std::to_string(i) + "/e/f", 1);
    for (bool memory : {true, false}) {
        SCOPED_TRACE(memory ? "memory" : "disk");
        HeadlessConsole console;
        console.WantsHostNote = true;
        UseMemoryBuffer = memory;
        auto start = std::chrono::steady_clock::now();
        ScanDrive(TreeWalkSettings());
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ReleaseReportLines();
        ASSERT_FALSE(console.HostNotes.empty());
        EXPECT_EQ(console.HostNotes.front(), Tree.Root() + ": 0 directories, 0 files read");
        // Once at the start, then once for each tenth of a second gone.
        EXPECT_LE(console.HostNotes.size(), size_t(1 + seconds * 10)) << seconds << " s";
        for (const std::string& note : console.HostNotes) {
            EXPECT_EQ(note.rfind(Tree.Root(), 0), 0u) << note;
            EXPECT_NE(note.find(" files read"), std::string::npos) << note;
        }
    }
}

TEST_F(ScanWatchTest, NothingIsShownWithoutARowOrTitleForIt) {
    Tree.File("d/f", 1);
    HeadlessConsole console;
    UseMemoryBuffer = true;
    ScanDrive(TreeWalkSettings());
    ReleaseReportLines();
    EXPECT_TRUE(console.HostNotes.empty());
}

}  // namespace
