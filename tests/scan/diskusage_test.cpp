// --disk-usage: the report's columns count the space files take, each file
// with several names once, as du counts it. Checked against du itself on a
// fixture of sparse files, hard links, a symlink, an empty file and nested
// directories, in both scan modes, read-ahead on and off.
#include "platform/host/sizecount.h"
#include "scan/scan_helpers.h"
#include "support/test_support.h"
#include "ui/format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// du's figure for a host directory, in bytes; -1 when du cannot be run.
int64_t DuBytes(const std::string& dir, bool separate) {
    std::string command = std::string("du -s -B1 -x ") + (separate ? "-S " : "") + "'" + dir + "' 2>/dev/null";
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return -1;
    long long bytes = -1;
    if (std::fscanf(p, "%lld", &bytes) != 1) bytes = -1;
    ::pclose(p);
    return bytes;
}

int64_t AllocatedOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? int64_t(st.st_blocks) * 512 : -1;
}

// A file of `bytes` length of which only its last byte is written.
void MakeSparse(const std::string& path, off_t bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "x", 1, bytes - 1), 1);
    ::close(fd);
}

using Mode = ScanMode;
const Mode Modes[] = {
    {"memory", true, nullptr},
    {"disk", false, nullptr},
    {"memory, read-ahead off", true, "0"},
    {"disk, read-ahead off", false, "0"},
};

class DiskUsageTest : public ReportTest {
protected:
    void SetUp() override {
        ReportTest::SetUp();
        SetSizeCount(SizeCount::Allocated);
    }
    void TearDown() override {
        SetSizeCount(SizeCount::Length);
        ::unsetenv("DORVA_READAHEAD");
        ReportTest::TearDown();
    }
    // The tree lines by DOS path ("" for the root).
    std::map<std::string, std::string> ScanByPath(const Mode& m) {
        UseReadAheadOf(m);
        ReportLines lines = ScanLinesOf(m.Memory);
        std::map<std::string, std::string> byPath;
        for (size_t i = 6; i < lines.size(); i++) {
            if (i == 6) {
                byPath[""] = lines[i].first;
            } else if (lines[i].second != "*") {
                byPath[lines[i].second] = lines[i].first;
            }
        }
        return byPath;
    }
};

TEST_F(DiskUsageTest, EveryDirectoryAgreesWithDu) {
    if (DuBytes(Tree.Root(), false) < 0) GTEST_SKIP() << "du cannot be run";
    // Sparse: far longer than what it takes.
    Tree.Dir("S");
    MakeSparse(Tree.Root() + "/S/HOLE", 50'000'000);
    MakeSparse(Tree.Root() + "/S/HOLE2", 3'000'000);
    Tree.File("S/EMPTY", 0);
    // Two names in one directory: once in it.
    Tree.File("L/ONE", 40'000);
    ASSERT_EQ(::link((Tree.Root() + "/L/ONE").c_str(), (Tree.Root() + "/L/TWO").c_str()), 0);
    // Names in two sibling directories: counted in the first of the
    // report's order (A before B), and once in their parent.
    Tree.File("X/A/F", 60'000);
    Tree.File("X/B/OTHER", 7'000);
    ASSERT_EQ(::link((Tree.Root() + "/X/A/F").c_str(), (Tree.Root() + "/X/B/G").c_str()), 0);
    // Names in a directory and below it: its own files come first.
    Tree.File("P/H", 90'000);
    Tree.File("P/SUB/KEEP", 5'000);
    ASSERT_EQ(::link((Tree.Root() + "/P/H").c_str(), (Tree.Root() + "/P/SUB/H2").c_str()), 0);
    // A symlink counts what the link itself takes.
    Tree.Link("P/SUB/LINK", "../H");
    Tree.File("N/N1/N2/N3/DEEP", 123'456);
    Tree.File("N/N1/MID", 2'000);

    const int64_t linkedAcross = AllocatedOf(Tree.Root() + "/X/A/F");
    const int64_t linkedBelow = AllocatedOf(Tree.Root() + "/P/H");
    ASSERT_GT(linkedAcross, 0);
    ASSERT_GT(linkedBelow, 0);
    ASSERT_LT(AllocatedOf(Tree.Root() + "/S/HOLE"), 1'000'000) << "the fixture's file system keeps no holes";

    // Per directory: du on it alone, less a file it shares with a
    // directory the report met before (du run on it alone meets it first).
    struct Case {
        const char* Path;  // DOS path
        const char* Host;  // below the root
        int64_t CountedBefore;
    };
    const Case cases[] = {
        {"", "", 0},
        {"\\S", "S", 0},
        {"\\L", "L", 0},
        {"\\X", "X", 0},
        {"\\X\\A", "X/A", 0},
        {"\\X\\B", "X/B", linkedAcross},
        {"\\P", "P", 0},
        {"\\P\\SUB", "P/SUB", linkedBelow},
        {"\\N", "N", 0},
        {"\\N\\N1", "N/N1", 0},
        {"\\N\\N1\\N2", "N/N1/N2", 0},
        {"\\N\\N1\\N2\\N3", "N/N1/N2/N3", 0},
    };
    for (const Mode& m : Modes) {
        std::map<std::string, std::string> report = ScanByPath(m);
        ASSERT_EQ(report.size(), std::size(cases)) << m.Name;
        for (const Case& c : cases) {
            std::string host = Tree.Root() + (*c.Host ? std::string("/") + c.Host : std::string());
            ASSERT_TRUE(report.count(c.Path)) << m.Name << " " << c.Path;
            const std::string& text = report[c.Path];
            int64_t below = DuBytes(host, false) - c.CountedBefore;
            int64_t here = DuBytes(host, true) - c.CountedBefore;
            bool leaf = BelowOf(text) == "    -    ";
            EXPECT_EQ(SizeHereOf(text), FormatKilobytes(double(here))) << m.Name << " " << c.Path;
            if (leaf) {
                EXPECT_EQ(here, below) << m.Name << " " << c.Path;
            } else {
                EXPECT_EQ(BelowOf(text), FormatKilobytes(double(below))) << m.Name << " " << c.Path;
            }
        }
    }
}

// Without the option the figures stay the lengths, however the files lie
// on the disk.
TEST_F(DiskUsageTest, LengthsWithoutTheOption) {
    MakeSparse(Tree.Root() + "/HOLE", 50'000'000);
    Tree.File("ONE", 40'000);
    ASSERT_EQ(::link((Tree.Root() + "/ONE").c_str(), (Tree.Root() + "/TWO").c_str()), 0);
    SetSizeCount(SizeCount::Length);
    for (const Mode& m : Modes) {
        std::map<std::string, std::string> report = ScanByPath(m);
        EXPECT_EQ(SizeHereOf(report[""]), FormatKilobytes(50'000'000.0 + 2 * 40'000)) << m.Name;
    }
}

}  // namespace
