#include "state/state.h"
#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "support/headless_console.h"
#include "platform/dosfs/dostree.h"
#include "platform/dosfs/dostypes.h"
#include "platform/process/heap.h"
#include "scan/diskscan.h"
#include "scan/linetable.h"
#include "scan/memscan.h"
#include "scan/scan_helpers.h"
#include "scan/scandriver.h"
#include "scan/treeline.h"
#include "support/heap_seam.h"
#include "support/test_support.h"
#include "ui/format.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ScanTest = ReportTest;

// A deep chain that is removed again whatever the test's outcome (the
// fixture's own removal works through paths, which are too long for it).
struct DeepChain {
    std::string Dir, Name;
    DeepChain(const std::string& dir, int levels, const std::string& name, size_t fileBytes) : Dir(dir), Name(name) {
        MakeDeepChain(dir, levels, name, fileBytes);
    }
    ~DeepChain() { RemoveDeepChain(Dir, Name); }
};

// Index (0-based) of the footer line in a report.
size_t FooterIndex(const ReportLines& lines) {
    for (size_t i = 0; i < lines.size(); i++) {
        if (lines[i].first.rfind(" Free on drive: ", 0) == 0) return i;
    }
    return 0;
}

// The two modes must give the same report. The date line and the free
// space can move between two scans, so those lines are left out.
std::string DiffReports(const ReportLines& a, const ReportLines& b) {
    if (a.size() != b.size()) return "reports have " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + " lines\n";
    size_t footer = FooterIndex(a);
    if (footer != FooterIndex(b)) return "footers at different lines\n";
    std::string out;
    for (size_t i = 0; i < a.size(); i++) {
        if (i == 2 || i == footer) continue;
        if (a[i] != b[i]) {
            out += "line " + std::to_string(i + 1) + ": '" + Utf(a[i].first) + "' " + a[i].second + " / '" +
                   Utf(b[i].first) + "' " + b[i].second + "\n";
        }
    }
    return out;
}

TEST_F(ScanTest, DriveWithOnlyARootGivesOneTreeLine) {
    Tree.File("only.txt", 1500);
    for (bool memory : {true, false}) {
        ReportLines lines = ScanLinesOf(memory);
        ASSERT_EQ(lines.size(), 24u) << memory;
        EXPECT_EQ(Utf(lines[6].first), "ROOT · · · · · · · · · · · ·  │       2 k │     -     │     1 │");
        EXPECT_EQ(lines[6].second, "*");
        EXPECT_EQ(FooterIndex(lines), 7u);
        for (size_t i = 8; i < 24; i++) EXPECT_EQ(lines[i], (std::pair<std::string, std::string>(" ", "*")));
    }
}

TEST_F(ScanTest, InvariantsHoldAfterAScan) {
    for (int i = 1; i < 30; i++) Tree.Dir(std::string("D") + std::to_string(100 + i));
    for (bool memory : {true, false}) {
        UseMemoryBuffer = memory;
        {
            HeadlessConsole console;
            ScanDrive();
        }
        // 6 + 30 + 1 lines, no filler; the filled lines are 1 .. LineCount - 2.
        EXPECT_EQ(LineCount, 39) << memory;
        EXPECT_EQ(LastLine(), 37);
        EXPECT_GE(LastLine(), 24);
        EXPECT_EQ(LineTextOf(7).substr(0, 4), "ROOT");
        EXPECT_EQ(LinePathOf(7), "*");
        for (int i = 1; i <= LastLine(); i++) EXPECT_NE(LineSlot(i).LineText, nullptr) << i;
        for (int i = LineCount - 1; i < LineCount + 5; i++) {
            EXPECT_EQ(LineSlot(i).LineText, nullptr) << i;
        }
        EXPECT_EQ(LinePathOf(8), "\\D101");
        EXPECT_EQ(LineTextOf(37).substr(0, 16), " Free on drive: ");
        ReleaseReportLines();
    }
}

TEST_F(ScanTest, ExampleTreeFromDisk) {
    // A root with 10 files of 150,000 bytes in all; DOS with 60 files of
    // 2,500,000 bytes; UTIL with 3 files of 12,000 bytes and BIN below it
    // with 5 files of 300,400 bytes.
    for (int i = 0; i < 10; i++) Tree.File(std::string("r") + std::to_string(i), 15000);
    for (int i = 0; i < 60; i++) Tree.File("DOS/f" + std::to_string(i), i < 50 ? 41666 : 41670);
    for (int i = 0; i < 3; i++) Tree.File("UTIL/u" + std::to_string(i), 4000);
    for (int i = 0; i < 5; i++) Tree.File("UTIL/BIN/b" + std::to_string(i), 60080);
    for (bool memory : {true, false}) {
        ReportLines lines = ScanLinesOf(memory);
        ASSERT_GE(lines.size(), 11u);
        EXPECT_EQ(Utf(lines[6].first), "ROOT · · · · · · · · · · · ·  │     150 k │   2,962 k │    10 │");
        EXPECT_EQ(Utf(lines[7].first), "├─ DOS · · · · · · · · · · ·  │   2,500 k │     -     │    60 │");
        EXPECT_EQ(Utf(lines[8].first), "└─ UTIL · · · · · · · · · · · │      12 k │     312 k │     3 │");
        EXPECT_EQ(Utf(lines[9].first), "   └─ BIN · · · · · · · · · · │     300 k │     -     │     5 │");
        EXPECT_EQ(lines[7].second, "\\DOS");
        EXPECT_EQ(lines[8].second, "\\UTIL");
        EXPECT_EQ(lines[9].second, "\\UTIL\\BIN");
        EXPECT_EQ(FooterIndex(lines), 10u);
    }
}

TEST_F(ScanTest, SubdirectoriesAreLaidOutInNameOrder) {
    for (const char* name : {"ZETA", "ALPHA", "A.B", "A", "_TEMP", "1994", "AB"}) Tree.Dir(std::string("S/") + name);
    Tree.Dir("ROOT");  // named like the root: it keeps its own path
    for (bool memory : {true, false}) {
        ReportLines lines = ScanLinesOf(memory);
        std::vector<std::string> paths;
        for (size_t i = 7; i < FooterIndex(lines); i++) paths.push_back(lines[i].second);
        EXPECT_EQ(paths, (std::vector<std::string>{"\\ROOT", "\\S", "\\S\\1994", "\\S\\A", "\\S\\A.B", "\\S\\AB",
                                                   "\\S\\ALPHA", "\\S\\ZETA", "\\S\\_TEMP"}))
            << memory;
    }
}

// A tree with what a real drive holds: hidden and read-only entries, long
// and clashing names, symlinks of every kind, deep nesting, a very wide
// directory and one that the scanning user cannot read.
void BuildRichFixture(TempTree& t) {
    t.File("a.txt", 1234);
    t.File(".hidden", 500);
    t.File("ro.txt", 777);
    t.Chmod("ro.txt", 0444);
    t.File("README.TXT", 100);
    t.File("readme.txt", 200);
    t.File("Long File Name.text", 3000);
    for (int i = 1; i <= 12; i++) t.File("DOS/F" + std::to_string(i) + ".COM", size_t(1000 * i));
    t.Link("DOS/up", "..");
    t.File("Program Files/App/app.bin", 40000);
    t.File("Programs and more/x", 10);
    t.File(".config/settings", 321);
    t.File("Docs/a", 11);
    t.File("DOCS/b", 22);
    for (const char* name : {"ZETA", "_TEMP", "1994", "ALPHA", "EMPTY"}) t.Dir(name);
    t.File("rodir/f", 99);
    t.Link("link_to_file", "a.txt");
    t.Link("link_to_dir", "DOS");
    t.Link("loop", "loop");
    t.Link("dangling", "nowhere/at/all");
    std::string deep = "deep";
    for (int i = 1; i <= 40; i++) {
        deep += "/L" + std::to_string(i);
        t.File(deep + "/f", size_t(100 * i));
    }
    for (int i = 0; i < 350; i++) {
        std::string name = "wide/W" + std::to_string(1000 + i);
        if (i % 7 == 0) {
            t.File(name + "/f", size_t(i + 1));
        } else {
            t.Dir(name);
        }
    }
    t.File("locked/secret", 5000);
    t.File("locked/inner/more", 700);
    // Everything readable by every user, so a user without rights sees the
    // same tree, except what the test locks.
    ::chmod(t.Root().c_str(), 0755);
    for (auto it = fs::recursive_directory_iterator(t.Root()); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_symlink()) continue;
        if (it->is_directory()) ::chmod(it->path().c_str(), 0755);
    }
    t.Chmod("rodir", 0555);
}

std::string CompareBothModes(void*) {
    ReportLines memory = ScanLinesOf(true);
    ReportLines disk = ScanLinesOf(false);
    std::string problems = DiffReports(memory, disk);
    problems += CompareWithHost(memory);
    return problems;
}

std::string CompareBothModesWithoutLocked(void* context) {
    std::string problems;
    // Sanity of the fixture: this user really cannot read it.
    for (const HostDir& d : WalkHostTree(*static_cast<std::string*>(context))) {
        if (d.Rel == "locked" && d.Readable) problems += "fixture: locked is readable\n";
    }
    problems += CompareBothModes(nullptr);
    ReportLines lines = ScanLinesOf(true);
    bool found = false;
    for (const auto& [text, path] : lines) {
        if (path != "\\LOCKED") continue;
        found = true;
        if (SizeHereOf(text) != "      0 k" || BelowOf(text) != "    -    " || FilesOf(text) != "    0")
            problems += "unreadable directory shown as '" + Utf(text) + "'\n";
    }
    if (!found) problems += "no line for \\LOCKED\n";
    return problems;
}

TEST_F(ScanTest, EveryLineMatchesAnIndependentCountOfTheHostTree) {
    BuildRichFixture(Tree);
    // As the test's own user (root in CI reads everything).
    EXPECT_EQ(CompareBothModes(nullptr), "");
    // As a user that cannot read one directory: it shows as empty and its
    // contents are missing from every total above it.
    Tree.Chmod("locked", 0);
    std::string root = Tree.Root();
    bool skipped = false;
    std::string problems = RunUnprivileged(CompareBothModesWithoutLocked, &root, skipped);
    Tree.Chmod("locked", 0755);
    if (skipped) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(problems, "");
}

TEST_F(ScanTest, SizesPastSixtyFourBitsNeverOverflowAndBothModesAgree) {
    // Sparse files of the largest size a file can have, on a tmpfs (which
    // holds them): two in one directory, one more in another.
    PrivateMounts mounts;
    std::string big = Tree.Dir("big");
    if (!mounts.Ready || !mounts.Mount("none", big, "tmpfs", 0)) GTEST_SKIP() << "cannot mount here";
    for (const char* name : {"HUGE/a", "HUGE/b", "MORE/c"}) {
        std::string path = big + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, INT64_MAX), 0) << std::strerror(errno);
        ::close(fd);
    }
    SelectFixtureDrive(big);
    ReportLines memory = ScanLinesOf(true);
    ReportLines disk = ScanLinesOf(false);
    EXPECT_EQ(DiffReports(memory, disk), "");
    ASSERT_EQ(FooterIndex(memory), 9u);
    // Two files of 9,223,372,036,854,775,807 bytes: 18,446,744,073,709,551,614
    // bytes, exact; with the third the sum stops at the largest it can hold.
    const std::string most = FormatKilobytes(18446744073709551615.0);
    EXPECT_EQ(SizeHereOf(memory[7].first), most);
    EXPECT_EQ(FilesOf(memory[7].first), "    2");
    EXPECT_EQ(SizeHereOf(memory[8].first), FormatKilobytes(9223372036854775807.0));
    EXPECT_EQ(BelowOf(memory[6].first), most);
    EXPECT_EQ(most, " 18,447 P");
}

TEST_F(ScanTest, SymlinksAreFilesOfTheirOwnSize) {
    Tree.File("DOS/x.com", 2000);
    Tree.Link("link_to_dir", "DOS");  // 3 bytes
    Tree.Link("loop", "loop");        // 4 bytes
    Tree.Link("DOS/up", "..");        // 2 bytes
    ReportLines lines = ScanLinesOf(true);
    ASSERT_EQ(FooterIndex(lines), 8u);  // ROOT and DOS only: no link is entered
    EXPECT_EQ(FilesOf(lines[6].first), "    2");
    EXPECT_EQ(SizeHereOf(lines[6].first), "      1 k");
    EXPECT_EQ(FilesOf(lines[7].first), "    2");
    EXPECT_EQ(BelowOf(lines[6].first), FormatKilobytes(2000 + 2 + 3 + 4));
}

TEST_F(ScanTest, VeryDeepTreeIsScannedWhole) {
    constexpr int Levels = 3000;
    DeepChain chain(Tree.Root(), Levels, "D", 10);
    ReportLines lines = ScanLinesOf(true);
    ASSERT_EQ(FooterIndex(lines), size_t(7 + Levels));
    EXPECT_EQ(SizeHereOf(lines[6].first), "      0 k");
    EXPECT_EQ(BelowOf(lines[6].first), FormatKilobytes(10.0 * Levels));
    std::string path;
    for (int d = 1; d <= Levels; d++) {
        const auto& [text, linePath] = lines[size_t(6 + d)];
        path += "\\D";
        ASSERT_EQ(text.size(), 63u) << d;
        EXPECT_EQ(SizeHereOf(text), "      1 k") << d;
        EXPECT_EQ(FilesOf(text), "    1") << d;
        EXPECT_EQ(BelowOf(text), d == Levels ? "    -    " : FormatKilobytes(10.0 * (Levels - d + 1))) << d;
        if (d < 9 || d % 500 == 0) {
            EXPECT_EQ(linePath, path) << d;
        }
        // Deep lines are all graphics: blanks, since every level is a last child.
        if (d == 10) {
            EXPECT_EQ(Utf(text.substr(0, 29)), std::string(27, ' ') + "└─");
        } else if (d > 10) {
            EXPECT_EQ(text.substr(0, 29), std::string(29, ' ')) << d;
        }
    }
    EXPECT_EQ(lines.back().second, "*");
}

TEST_F(ScanTest, DeepTreeGivesTheSameLinesFromDisk) {
    DeepChain chain(Tree.Root(), 200, "NEST", 123);
    Tree.File("NEST/NEST/side/f", 5000);
    ReportLines memory = ScanLinesOf(true);
    ReportLines disk = ScanLinesOf(false);
    EXPECT_EQ(FooterIndex(memory), size_t(7 + 200 + 1));
    EXPECT_EQ(DiffReports(memory, disk), "");
}

TEST_F(ScanTest, VeryDeepChainGivesTheSameLinesFromDisk) {
    DeepChain chain(Tree.Root(), 3000, "D", 7);
    ReportLines memory = ScanLinesOf(true);
    EXPECT_EQ(FooterIndex(memory), size_t(7 + 3000));
    EXPECT_EQ(DiffReports(memory, ScanLinesOf(false)), "");
}

TEST_F(ScanTest, RescanShowsTheTreeAsItIsNow) {
    Tree.File("KEEP/a", 100);
    Tree.File("GONE/b", 100);
    Tree.File("GONE/SUB/c", 100);
    ReportLines before = ScanLinesOf(true);
    EXPECT_EQ(FooterIndex(before), 10u);
    fs::remove_all(Tree.Root() + "/GONE");
    ReportLines after = ScanLinesOf(true);
    ASSERT_EQ(FooterIndex(after), 8u);
    EXPECT_EQ(after[7].second, "\\KEEP");
    EXPECT_EQ(Utf(after[7].first.substr(0, 3)), "└─ ");
}

// What the screen showed at each present of a scan.
struct Snapshot {
    std::string GaugeRow;  // screen row 21, the box's gauge row
    int Lines;             // LineCount at that moment
    size_t Live;           // HeapLiveBytes at that moment
};

void RecordSnapshot(const uint8_t* cells, void* context) {
    Snapshot s;
    for (int x = 1; x <= 80; x++) s.GaugeRow.push_back(char(cells[(21 - 1) * 160 + (x - 1) * 2]));
    s.Lines = LineCount;
    s.Live = HeapLiveBytes();
    static_cast<std::vector<Snapshot>*>(context)->push_back(s);
}

// Full and light blocks of a gauge row; -1 when no gauge is shown.
int FullBlocks(const std::string& row) {
    int full = 0, light = 0;
    for (char c : row) {
        if (uint8_t(c) == 0xDB) full++;
        if (uint8_t(c) == 0xB0) light++;
    }
    return full + light == 60 ? full : -1;
}

TEST_F(ScanTest, GaugeShowsTheBytesReadBeforeEachDirectory) {
    Tree.File("root.dat", 3000);
    Tree.File("A/a.dat", 1000);
    HeadlessConsole console;
    std::vector<Snapshot> shots;
    console.OnPresent = RecordSnapshot;
    console.PresentContext = &shots;
    ConWindow(6, 18, 74, 22);
    ConGotoXY(1, 4);
    UsedBytes = 4000;
    ScannedBytes = 0;
    DirNode* root = nullptr;
    {
        DosTreeWalk walk(3);
        ASSERT_EQ(walk.Result(), DosOk);
        BuildDirTree(walk, root, "ROOT", walk.Root(), ShowScanGauge);
    }
    FreeDirTree(root);
    // 0 while the root is read, 3000 of 4000 while A is read.
    std::vector<int> shown;
    for (const Snapshot& s : shots) shown.push_back(FullBlocks(s.GaugeRow));
    EXPECT_EQ(shown, (std::vector<int>{0, 45}));
    EXPECT_EQ(ScannedBytes, 4000u);

    // From disk the gauge moves after each directory's line is made.
    shots.clear();
    ConGotoXY(1, 4);
    ConClearEol();
    ScannedBytes = 0;
    SetAllLastChildFlags();
    {
        DosTreeWalk walk(3);
        ASSERT_EQ(walk.Result(), DosOk);
        LayoutFromDisk(walk, "\\", 0, OnlyChild, walk.Root(), ShowScanGauge);
    }
    shown.clear();
    for (const Snapshot& s : shots) shown.push_back(FullBlocks(s.GaugeRow));
    EXPECT_EQ(shown, (std::vector<int>{45, 60}));
}

// A gauge that stands still presents only when the display asks (a resize
// during a long scan of empty directories must not wait for the end).
TEST_F(ScanTest, AStillGaugePresentsWhenTheDisplayAsks) {
    HeadlessConsole console;
    ConWindow(6, 18, 74, 22);
    ConGotoXY(1, 4);
    ShowScanGauge(0, 100);
    int before = console.PresentCount;
    ShowScanGauge(0, 100);
    EXPECT_EQ(console.PresentCount, before);
    console.WantsPresent = true;
    ShowScanGauge(0, 100);
    EXPECT_EQ(console.PresentCount, before + 1);
    // A gauge that stands still is drawn again where something wrote over it.
    console.WantsPresent = false;
    int x = ConWhereX(), y = ConWhereY();
    ConGotoXY(2, 4);
    ConWrite("One Moment...");
    ConGotoXY(x, y);
    ShowScanGauge(0, 100);
    EXPECT_EQ(console.Row(21).substr(9, 60), std::string(60, char(0xB0)));
    EXPECT_EQ(console.PresentCount, before + 2);
}

TEST_F(ScanTest, MemoryModeGaugeIsFullBeforeTheFirstLine) {
    Tree.File("A/a", 10);
    Tree.File("B/b", 10);
    HeadlessConsole console;
    std::vector<Snapshot> shots;
    console.OnPresent = RecordSnapshot;
    console.PresentContext = &shots;
    ScanDrive();
    bool sawEmpty = false, sawFullBeforeLines = false;
    int last = -1;
    for (const Snapshot& s : shots) {
        int full = FullBlocks(s.GaugeRow);
        if (full < 0 || s.Lines != 1) continue;
        if (full == 0 && !sawFullBeforeLines) sawEmpty = true;
        if (full == 60) sawFullBeforeLines = true;
        EXPECT_GE(full, last);  // it only moves forward
        last = full;
    }
    EXPECT_TRUE(sawEmpty);
    EXPECT_TRUE(sawFullBeforeLines);
    EXPECT_EQ(LastLine(), 24);
}

TEST_F(ScanTest, DiskModeSaysOneMomentDuringTheFirstPass) {
    Tree.File("A/a", 10);
    UseMemoryBuffer = false;
    HeadlessConsole console;
    std::vector<Snapshot> shots;
    console.OnPresent = RecordSnapshot;
    console.PresentContext = &shots;
    ScanDrive();
    bool sawMessage = false;
    for (const Snapshot& s : shots) {
        if (s.GaugeRow.substr(6, 13) == "One Moment...") {
            sawMessage = true;
            EXPECT_EQ(s.Lines, 7);  // after the header, before the root's line
        }
    }
    EXPECT_TRUE(sawMessage);
    EXPECT_EQ(LineTextOf(7).substr(0, 4), "ROOT");
}

TEST_F(ScanTest, ScanBoxTextAndItsRestoredScreen) {
    HeadlessConsole console;
    ConWriteLn("under the box");
    std::vector<std::string> rows;  // screen row 19, the box's text row, at each present
    console.OnPresent = [](const uint8_t* cells, void* context) {
        std::string row;
        for (int x = 1; x <= 80; x++) row.push_back(char(cells[(19 - 1) * 160 + (x - 1) * 2]));
        static_cast<std::vector<std::string>*>(context)->push_back(row);
    };
    console.PresentContext = &rows;
    ScanDrive();
    // Centred in the 69 columns inside the frame (columns 6 to 74).
    std::string text = "Scanning file and directory structure on C:";
    size_t column = 6 + (69 - text.size()) / 2;
    bool shown = false;
    for (const std::string& row : rows) shown = shown || row.substr(column - 1, text.size()) == text;
    EXPECT_TRUE(shown);
    EXPECT_EQ(console.Row(1).substr(0, 13), "under the box");
    EXPECT_EQ(console.Row(19), std::string(80, ' '));
}

TEST_F(ScanTest, DriveWithoutSpaceFiguresStillScans) {
    // A drive letter with nothing behind it: both space queries fail, so
    // the gauge runs against 0 and the root reads as empty.
    SelectedDrive = 26;
    DriveText = "Z:";
    for (bool memory : {true, false}) {
        ReportLines lines = ScanLinesOf(memory);
        EXPECT_EQ(UsedBytes, 0);
        ASSERT_EQ(lines.size(), 24u);
        EXPECT_EQ(Utf(lines[6].first), "ROOT · · · · · · · · · · · ·  │       0 k │     -     │     0 │");
        EXPECT_EQ(lines[7].first, " Free on drive:       0 k  of       0 k");
    }
    SelectedDrive = 3;
    DriveText = "C:";
}

TEST_F(ScanTest, AfterAMemoryScanOnlyTheLinesAreLeftInTheHeap) {
    for (int i = 0; i < 50; i++) Tree.File(std::string("D") + std::to_string(i) + "/SUB/f", 10);
    size_t baseline = HeapLiveBytes();
    HeadlessConsole console;
    std::vector<Snapshot> shots;
    console.OnPresent = RecordSnapshot;
    console.PresentContext = &shots;
    ScanDrive();
    size_t lineBytes = 0;
    for (int i = 1; i <= LastLine(); i++) lineBytes += HeapBlockBytes(LineSlot(i).LineText);
    EXPECT_EQ(HeapLiveBytes() - baseline, lineBytes);
    // While the tree was complete (full gauge, no lines yet) its 101 nodes
    // were held in the heap.
    size_t treeBytes = 0;
    for (const Snapshot& s : shots) {
        if (s.Lines == 1 && FullBlocks(s.GaugeRow) == 60) treeBytes = s.Live - baseline;
    }
    EXPECT_GE(treeBytes, 101 * sizeof(DirNode));
    ReleaseReportLines();
    EXPECT_EQ(HeapLiveBytes(), baseline);
}

struct HeapRefused {};
void RefuseHeap(size_t) { throw HeapRefused{}; }

TEST_F(ScanTest, LowHeapLimitStopsAMemoryScanButNotADiskScan) {
    for (int i = 0; i < 400; i++) Tree.Dir(std::string("W") + std::to_string(1000 + i));
    ::unsetenv("DORVA_HEAP_LIMIT");
    HeapResetForTest();
    // The room the report itself takes, read from disk.
    ScanLinesOf(false);
    ASSERT_EQ(HeapLiveBytes(), 0u);
    std::string limit = std::to_string(HeapUsedBytes() + 4096);
    ::setenv("DORVA_HEAP_LIMIT", limit.c_str(), 1);
    HeapResetForTest();
    SetHeapFailureHandler(RefuseHeap);
    // The tree does not fit beside the lines...
    bool refused = false;
    try {
        ScanLinesOf(true);
    } catch (const HeapRefused&) {
        refused = true;
    }
    EXPECT_TRUE(refused);
    EmptyLineTable();  // its blocks go with the heap below
    HeapResetForTest();
    // ...while the disk mode, which holds no tree, still works.
    refused = false;
    ReportLines lines;
    try {
        lines = ScanLinesOf(false);
    } catch (const HeapRefused&) {
        refused = true;
    }
    EXPECT_FALSE(refused);
    EXPECT_EQ(FooterIndex(lines), size_t(7 + 400));
    SetHeapFailureHandler(nullptr);
    EmptyLineTable();
    ::unsetenv("DORVA_HEAP_LIMIT");
    HeapResetForTest();
}

}  // namespace
