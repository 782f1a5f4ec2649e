// Directories that cannot be read, or whose reading fails midway: the
// report marks their lines with the cause, counts them, and keeps the
// figures of what was read; no failure is taken for a directory's end.
#include "state/state.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "scan/scandriver.h"
#include "support/getdents_seam.h"
#include "support/headless_console.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using ReadErrorTest = ReportTest;

// A line's path and mark, as the scan left them.
struct MarkedLine {
    std::string Path;
    std::string Text;
    int Error;
    bool InPart;
};
struct MarkedReport {
    std::vector<MarkedLine> Lines;
    int Unread = 0;
    TreeWalkCounts Counts;
};

using Mode = ScanMode;
const Mode Modes[] = {
    {"memory", true, nullptr},
    {"disk", false, nullptr},
    {"memory, read-ahead off", true, "0"},
    {"disk, read-ahead off", false, "0"},
    {"memory, in ranges", true, nullptr, 64},
    {"disk, in ranges", false, nullptr, 64},
};

MarkedReport ScanMarks(const Mode& m) {
    UseReadAheadOf(m);
    MarkedReport report;
    {
        HeadlessConsole console;
        UseMemoryBuffer = m.Memory;
        ScanDrive(TreeWalkSettings{.EntriesPerRange = m.EntriesPerRange, .Counts = &report.Counts});
        for (int i = 1; i <= LastLine(); i++) {
            const ReportLine& slot = LineSlot(i);
            report.Lines.push_back(MarkedLine{LinePathOf(i), std::string(LineTextOf(i)), slot.ReadError, slot.ReadInPart});
        }
        report.Unread = UnreadLineCount();
        ReleaseReportLines();
    }
    ::unsetenv("DORVA_READAHEAD");
    return report;
}

// Large enough that its first getdents call cannot hold it all, so that
// its reading goes on past the start, by one reader or in ranges.
void BuildLargeDirectories(TempTree& t) {
    for (int i = 0; i < 1500; i++) t.File("bigfiles/a file of a long name " + std::to_string(i), 10);
    t.File("bigmixed/aaa early/f", 1);
    for (int i = 0; i < 1500; i++) t.File("bigmixed/another long file name " + std::to_string(i), 10);
    t.File("bigmixed/zzz late/f", 1);
    t.File("fine/f", 5);
}

TEST_F(ReadErrorTest, AReadFailingMidwayMarksItsDirectoryReadInPartInEveryMode) {
    BuildLargeDirectories(Tree);
    struct Case {
        const char* Dir;
        const char* Path;
        int Error;
    };
    const Case cases[] = {
        {"bigfiles", "\\BIGFILES", EIO},
        {"bigmixed", "\\BIGMIXED", EIO},
        {"bigfiles", "\\BIGFILES", ESTALE},
    };
    for (const Case& c : cases) {
        for (const Mode& m : Modes) {
            SCOPED_TRACE(std::string(c.Dir) + ", " + m.Name);
            FailGetdentsPastStart(Tree.Root() + "/" + c.Dir, c.Error);
            MarkedReport report = ScanMarks(m);
            int met = GetdentsFailuresMet();
            StopFailingGetdents();
            EXPECT_GT(met, 0) << "the reading never went past the directory's start";
            if (m.EntriesPerRange && IsHashIndexed(Tree.Root() + "/" + c.Dir)) {
                EXPECT_GT(report.Counts.RangesRead, 0u) << "not read in ranges";
            }
            EXPECT_EQ(report.Unread, 1);
            bool found = false;
            for (const MarkedLine& line : report.Lines) {
                if (line.Path != c.Path) {
                    EXPECT_EQ(line.Error, 0) << line.Path;
                    continue;
                }
                found = true;
                EXPECT_EQ(line.Error, c.Error);
                EXPECT_TRUE(line.InPart);
                // What was read before the failure is counted, the rest is not.
                long files = std::strtol(FilesOf(line.Text).c_str(), nullptr, 10);
                EXPECT_GT(files, 0) << line.Text;
                EXPECT_LT(files, 1500) << line.Text;
            }
            EXPECT_TRUE(found) << "no line for " << c.Path;
        }
    }
}

TEST_F(ReadErrorTest, WithoutFailuresNoLineIsMarked) {
    BuildLargeDirectories(Tree);
    for (const Mode& m : Modes) {
        MarkedReport report = ScanMarks(m);
        EXPECT_EQ(report.Unread, 0) << m.Name;
        for (const MarkedLine& line : report.Lines) EXPECT_EQ(line.Error, 0) << m.Name << ": " << line.Path;
    }
}

// As a user who may not read one directory: it is marked as not read at
// all (no part), in every mode; its sibling is not.
std::string ScanWithDeniedDirectory(void*) {
    std::string failures;
    for (const Mode& m : Modes) {
        MarkedReport report = ScanMarks(m);
        if (report.Unread != 1) failures += std::string(m.Name) + ": " + std::to_string(report.Unread) + " unread; ";
        for (const MarkedLine& line : report.Lines) {
            bool denied = line.Path == "\\LOCKED";
            int want = denied ? EACCES : 0;
            if (line.Error != want || line.InPart) {
                failures += std::string(m.Name) + ": " + line.Path + " error " + std::to_string(line.Error) +
                            (line.InPart ? " in part" : "") + "; ";
            }
        }
    }
    return failures;
}

TEST_F(ReadErrorTest, ADirectoryThatCannotBeOpenedIsMarkedNotReadInEveryMode) {
    Tree.File("locked/secret", 100);
    Tree.File("open/f", 7);
    // The user below reads the test's root (made for the test's own user
    // alone); without it the root itself is marked, as it must be.
    ::chmod(Tree.Root().c_str(), 0755);
    Tree.Chmod("locked", 0);
    bool skipped = false;
    std::string failures = RunUnprivileged(ScanWithDeniedDirectory, nullptr, skipped);
    Tree.Chmod("locked", 0755);
    if (skipped) GTEST_SKIP() << "cannot run as another user";
    EXPECT_EQ(failures, "");
}

}  // namespace
