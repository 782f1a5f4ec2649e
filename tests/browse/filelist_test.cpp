// The file window: its columns, order and counts, the bar and scrolling,
// and the delete and view keys with the refill and the rescan.
#include "state/colours.h"
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/filelist.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/dosfs/dosfind.h"
#include "platform/host/cp437.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "scan/scandriver.h"
#include "support/allocated_bytes.h"
#include "support/namestate_seam.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

TEST(FileListFormat, EntryNameColumn) {
    const struct {
        const char* Name;
        const char* Column;
    } cases[] = {
        {"AUTOEXEC.BAT", "AUTOEXEC BAT"}, {"COMMAND.COM", "COMMAND  COM"}, {"DOS", "DOS         "},
        {"PROGRAMS.OLD", "PROGRAMS OLD"}, {"A.B", "A        B  "},  {"X", "X           "},
        {"LONGFI~1.TXT", "LONGFI~1 TXT"}, {"12345678", "12345678    "},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatEntryName(c.Name), c.Column) << c.Name;
}

TEST(FileListFormat, EntrySizeColumn) {
    const struct {
        int64_t Size;
        uint8_t Attr;
        const char* Column;
    } cases[] = {
        {0, 0x20, "         0"},
        {999, 0x20, "       999"},
        {1000, 0x20, "     1,000"},
        {123456, 0x20, "   123,456"},
        {1234567, 0x20, " 1,234,567"},
        {99999999, 0x20, "99,999,999"},
        // From here the digits would take 11 and more characters.
        {100000000, 0x20, " 100,000 k"},
        {999999499, 0x20, " 999,999 k"},
        {999999500, 0x20, "   1,000 M"},
        {5000000000LL, 0x20, "   5,000 M"},
        {4398046511104LL, 0x20, "   4,398 G"},
        {0, 0x10, " << DIR >>"},
        {123, 0x12, " << DIR >>"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatEntrySize(c.Size, c.Attr), c.Column) << c.Size;
    // Whatever the size, the column never wraps or shifts the row.
    for (int64_t size = 1; size > 0 && size < INT64_MAX / 7; size = size * 7 + 3) {
        EXPECT_EQ(FormatEntrySize(size, 0).size(), 10u) << size;
    }
}

// A saved scan's entry may lack its size, its time or its mode: that
// column stays blank at its full width (never 0, 1-01-80 or "∙∙∙∙", which
// would read as the file's own), the others stand where they always do.
TEST(FileListFormat, AFieldTheEntryLacksIsBlankAtItsWidth) {
    const uint32_t when = (11u << 25) | (12u << 21) | (5u << 16) | (23u << 11) | (30u << 5) | 4u;  // 12-05-91 11:30:08pm
    const struct {
        const char* Name;
        uint8_t Attr;
        uint8_t Unknown;
        const char* Row;
    } cases[] = {
        {"COMMAND.COM", 0x20, 0, "    COMMAND  COM     54,645 12-05-91  11:30:08pm  A∙∙∙"},
        {"COMMAND.COM", 0x20, UnknownSize, "    COMMAND  COM            12-05-91  11:30:08pm  A∙∙∙"},
        {"COMMAND.COM", 0x20, UnknownTime, "    COMMAND  COM     54,645                       A∙∙∙"},
        {"COMMAND.COM", 0x21, UnknownAttr, "    COMMAND  COM     54,645 12-05-91  11:30:08pm      "},
        {"COMMAND.COM", 0x20, UnknownSize | UnknownTime, "    COMMAND  COM                                  A∙∙∙"},
        {"COMMAND.COM", 0x20, UnknownSize | UnknownTime | UnknownAttr, "    COMMAND  COM                                      "},
        {"PROFIL~1", 0x22, UnknownTime | UnknownAttr, "    PROFIL~1         54,645                           "},
        // A directory is known to be one from the scan's structure itself.
        {"BIN", 0x10, UnknownSize, "    BIN           << DIR >> 12-05-91  11:30:08pm  ∙∙∙∙"},
        {"BIN", 0x10, UnknownSize | UnknownTime | UnknownAttr, "    BIN           << DIR >>                           "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Name) + " unknown " + std::to_string(c.Unknown));
        const std::string row = FormatEntryRow(c.Name, 54645, when, c.Attr, c.Unknown);
        EXPECT_EQ(Cp437ToUtf8(row, false), c.Row);
        EXPECT_EQ(row.size(), 54u) << "the row keeps its width";
    }
}

// Screen positions of the window: inside columns 21 to 77; list row n on
// screen row n + 3.
constexpr int Left = 21, Right = 77;
int ScreenRowOf(int listRow) { return listRow + 3; }

class FileListTest : public BrowseTest {
protected:
    // Opens the window on a line with `path` and stops where the keys run
    // out, with the window still open.
    void ShowList(const std::string& path, const std::string& keys) {
        ReleaseReportLines();
        EmptyLineTable();
        AddReportLine("line", path);
        Console.Keys(keys);
        bool redraw = false;
        EXPECT_THROW(DirectoryFileList(1, redraw), HeadlessKeysExhausted);
    }
    // Runs the window on a line with `path` to its end (Esc appended).
    bool RunList(const std::string& path, const std::string& keys) {
        ReleaseReportLines();
        EmptyLineTable();
        AddReportLine("line", path);
        Console.Keys(keys + "\x1b");
        bool redraw = false;
        DirectoryFileList(1, redraw);
        EXPECT_EQ(Console.KeysLeft(), 0u);
        EXPECT_EQ(LastKey, ' ');
        return redraw;
    }
    std::string ListRow(int n) const { return Cells(Left, Right, ScreenRowOf(n)); }
    // The list row the bar is on, 0 when none.
    int BarRow() const {
        int bar = 0;
        for (int n = 1; n <= 20; n++) {
            if (Console.AttrAt(Left, ScreenRowOf(n)) == Colour(BarFg) + 16 * Colour(BarBg)) {
                EXPECT_EQ(bar, 0) << "two bars";
                EXPECT_EQ(Console.AttrAt(Right, ScreenRowOf(n)), Colour(BarFg) + 16 * Colour(BarBg));
                bar = n;
            }
        }
        return bar;
    }
    // Files F0001 .. Fnnnn.
    void MakeFiles(const std::string& dir, int count) {
        for (int i = 1; i <= count; i++) Tree.File(dir + "/" + Name(i), 1);
    }
    static std::string Name(int i) {
        // Four digits at least, as many as the number needs.
        std::string digits = std::to_string(i);
        return std::string("F") + std::string(digits.size() < 4 ? 4 - digits.size() : 0, '0') + digits;
    }
    // The name column of list row n.
    std::string NameOnRow(int n) const { return ListRow(n).substr(0, 9); }
};

TEST_F(FileListTest, EntriesInTheirGroupsWithEveryColumn) {
    const time_t when = LocalTime(1991, 12, 5, 23, 30, 8);
    for (const char* dir : {"dos/PROGRAMS.OLD", "dos/bin"}) SetModTime(Tree.Dir(dir), when);
    const struct {
        const char* Host;
        size_t Bytes;
    } files[] = {{"command.com", 54645},
                 {"AUTOEXEC.BAT", 7},
                 {".profile", 3},
                 {"Long File Name.txt", 1234567},
                 {"ro.txt", 0}};
    for (const auto& f : files) SetModTime(Tree.File(std::string("dos/") + f.Host, f.Bytes), when);
    Tree.Chmod("dos/ro.txt", 0444);

    ShowList("\\DOS", "");
    EXPECT_EQ(Cells(Left, Right, 2), "                 5 Files, 2 Directories");
    EXPECT_EQ(Console.AttrAt(Left + 20, 2), Colour(ListSummaryFg) + 16 * Colour(ListBg));
    EXPECT_EQ(Cells(Left, Right, 3), "                         C:\\DOS");
    const char* const rows[] = {
        "    BIN           << DIR >> 12-05-91  11:30:08pm  ∙∙∙∙",
        "    PROGRAMS OLD  << DIR >> 12-05-91  11:30:08pm  ∙∙∙∙",
        "    PROFIL~1              3 12-05-91  11:30:08pm  AH∙∙",
        "    AUTOEXEC BAT          7 12-05-91  11:30:08pm  A∙∙∙",
        "    COMMAND  COM     54,645 12-05-91  11:30:08pm  A∙∙∙",
        "    LONGFI~1 TXT  1,234,567 12-05-91  11:30:08pm  A∙∙∙",
        "    RO       TXT          0 12-05-91  11:30:08pm  A∙∙R",
    };
    for (int n = 1; n <= 7; n++) EXPECT_EQ(ListRow(n), rows[n - 1]) << n;
    EXPECT_EQ(ListRow(8), "");
    EXPECT_EQ(Console.AttrAt(Left + 5, ScreenRowOf(2)), Colour(ListFg) + 16 * Colour(ListBg));
    EXPECT_EQ(BarRow(), 1);
    EXPECT_EQ(Cells(20, 78, 25), "                ESC - Exit     K - Delete");
    EXPECT_EQ(Console.AttrAt(20, 25), Colour(ListFg) + 16 * Colour(ListBg));
    // The frame around it all.
    EXPECT_EQ(Cells(20, 20, 1), "╔");
    EXPECT_EQ(Cells(78, 78, 24), "╝");
}

// Names whose byte order is not their 8.3 codes' order, prefixes of one
// another, and every kind of character an 8.3 name may hold: each group
// still lists in the byte order of its names, a prefix first, as strings
// compare.
TEST_F(FileListTest, EachGroupListsInTheByteOrderOfItsNames) {
    const char* const files[] = {"AB!", "AB.C", "AB0", "AB", "A~B", "A_", "0", "{X}",
                                 "ABCDEFGH.A", "ABCDEFGH", "ZZZZZZZZ.ZZZ", "ABCDEFG.A", "`A", "^A"};
    for (const char* f : files) Tree.File(std::string("t/") + f, 1);
    for (const char* d : {"DIRB", "DIR.X", "DIR", "D1"}) Tree.Dir(std::string("t/") + d);
    for (const char* h : {".b", ".a"}) Tree.File(std::string("t/") + h, 1);
    ShowList("\\T", "");
    // The DOS name and group of every row, as the list shows them.
    std::vector<std::pair<int, std::string>> shown;
    for (int n = 1; n <= 20; n++) {
        const std::string row = ListRow(n);
        if (row.empty()) break;
        auto trimmed = [](std::string t) { return t.substr(0, t.find_last_not_of(' ') + 1); };
        std::string name = trimmed(row.substr(4, 8));
        const std::string ext = trimmed(row.substr(13, 3));
        if (!ext.empty()) name += "." + ext;
        const int group = row.find("<< DIR >>") != std::string::npos ? 0 : row.find("AH") != std::string::npos ? 1 : 2;
        shown.push_back({group, name});
    }
    ASSERT_EQ(shown.size(), std::size(files) + 6);
    std::vector<std::pair<int, std::string>> expected = shown;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shown, expected);
    std::vector<std::string> plain;
    for (const auto& [group, name] : shown) {
        if (group == 2) plain.push_back(name);
    }
    std::vector<std::string> want(std::begin(files), std::end(files));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(plain, want);
    EXPECT_EQ(shown[0], (std::pair<int, std::string>{0, "D1"}));
    EXPECT_EQ(shown[1], (std::pair<int, std::string>{0, "DIR"}));
    EXPECT_EQ(shown[2], (std::pair<int, std::string>{0, "DIR.X"}));
}

TEST_F(FileListTest, CountsAndPathLines) {
    Tree.File("one/a.txt", 1);
    Tree.Dir("one/sub");
    Tree.Dir("empty");
    Tree.File("root.txt", 1);
    const struct {
        const char* Path;
        const char* Counts;
        const char* PathLine;
    } cases[] = {
        {"\\ONE", "1 File, 1 Directory", "C:\\ONE"},
        {"\\EMPTY", "0 Files, 0 Directories", "C:\\EMPTY"},
        // The root line and the report lines all list the root.
        {"*", "1 File, 2 Directories", "C:\\"},
        // A directory gone since the scan reads as an empty one.
        {"\\GONE", "0 Files, 0 Directories", "C:\\GONE"},
    };
    for (const auto& c : cases) {
        ShowList(c.Path, "");
        std::string counts = Cells(Left, Right, 2), path = Cells(Left, Right, 3);
        EXPECT_EQ(counts.substr(counts.find_first_not_of(' ')), c.Counts) << c.Path;
        EXPECT_EQ(path.substr(path.find_first_not_of(' ')), c.PathLine) << c.Path;
        bool empty = std::string(c.Counts).rfind("0 Files, 0", 0) == 0;
        EXPECT_EQ(ScreenShows("This Directory Is Empty."), empty) << c.Path;
        EXPECT_EQ(BarRow(), empty ? 0 : 1) << c.Path;
    }
}

TEST_F(FileListTest, APathWiderThanTheBoxKeepsItsEndOnOneRow) {
    std::string dos = "\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG";
    Tree.File("AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FFFFFFFF/GGGGGGGG/X", 1);
    ShowList(dos, "");
    std::string shown = Cells(Left, Right, 3);
    EXPECT_EQ(shown.substr(0, 3), "...");
    EXPECT_EQ(shown.substr(shown.size() - 17), "FFFFFFFF\\GGGGGGGG");
    EXPECT_EQ(ListRow(1).substr(0, 16), "    X           ");
}

TEST_F(FileListTest, BarAndScrollingKeys) {
    MakeFiles("many", 25);
    const std::string Up = Extended('H'), Down = Extended('P'), PgUp = Extended('I'), PgDn = Extended('Q'),
                      Home = Extended('G'), End = Extended('O');
    const struct {
        const char* What;
        std::string Keys;
        int Top;  // entry on list row 1
        int Bar;  // list row of the bar
    } cases[] = {
        {"down", Down + Down, 1, 3},
        {"up at the top stays", Up, 1, 1},
        {"end", End, 6, 20},
        {"end then pgup", End + PgUp, 5, 1},
        {"end, pgup, home", End + PgUp + Home, 1, 1},
        {"pgdn", PgDn, 2, 20},
        {"down past the last entry stays on it", End + Down + Down, 6, 20},
        {"typed letters act as the keys", std::string("ppqhg") + "o" + "i", 5, 1},
        {"an extended key's 0 alone does nothing", std::string(1, '\0'), 1, 1},
        {"F1 (;) does nothing", Extended(';'), 1, 1},
    };
    for (const auto& c : cases) {
        ShowList("\\MANY", c.Keys);
        EXPECT_EQ(BarRow(), c.Bar) << c.What;
        for (int n = 1; n <= 20; n++) EXPECT_EQ(NameOnRow(n), "    " + Name(c.Top + n - 1)) << c.What << " row " << n;
    }
}

TEST_F(FileListTest, ADirectoryOfThousandsOfEntriesScrollsToItsEnd) {
    MakeFiles("big", 2500);
    const std::string Up = Extended('H'), PgDn = Extended('Q'), End = Extended('O');
    std::string upMany;
    for (int i = 0; i < 25; i++) upMany += Up;
    const struct {
        const char* What;
        std::string Keys;
        int Top, Bar;
    } cases[] = {
        {"end", End, 2481, 20},
        {"end, then up past the top row", End + upMany, 2475, 1},
        {"two pages", PgDn + PgDn, 22, 20},
    };
    for (const auto& c : cases) {
        ShowList("\\BIG", c.Keys);
        EXPECT_EQ(Cells(Left, Right, 2), "                2500 Files, 0 Directories") << c.What;
        EXPECT_EQ(BarRow(), c.Bar) << c.What;
        for (int n = 1; n <= 20; n++) EXPECT_EQ(NameOnRow(n), std::string("    ") + Name(c.Top + n - 1)) << c.What << " " << n;
    }
}

TEST_F(FileListTest, DeletingARefillsTheListAndClosingRescans) {
    Tree.File("dos/a.txt", 10);
    std::string ro = Tree.File("dos/ro.txt", 20000);
    Tree.Chmod("dos/ro.txt", 0444);
    Tree.File("dos/z.txt", 30);
    ASSERT_GT(ScanAndFind("\\DOS"), 0);

    // Down to RO.TXT, K, "*", Y: gone; the list is read again with the bar
    // on the first entry.
    const std::string Down = Extended('P');
    ShowList("\\DOS", Down + "K*Y");
    EXPECT_FALSE(HostExists(ro));
    EXPECT_EQ(Cells(Left, Right, 2), "                 2 Files, 0 Directories");
    EXPECT_EQ(ListRow(2).substr(4, 12), "Z        TXT");
    EXPECT_EQ(BarRow(), 1);

    // Closing after a confirmed deletion rescans the drive.
    ReleaseReportLines();
    ScanDrive();
    int line = LineOfPath("\\DOS");
    ASSERT_GT(line, 0);
    EXPECT_NE(Utf(LineTextOf(line)).find("│     2 │"), std::string::npos) << Utf(LineTextOf(line));
    bool redraw = false;
    Console.Keys("K*Y\x1b");
    DirectoryFileList(line, redraw);
    EXPECT_TRUE(redraw);
    EXPECT_EQ(LastKey, ' ');
    line = LineOfPath("\\DOS");
    ASSERT_GT(line, 0);
    EXPECT_NE(Utf(LineTextOf(line)).find("│     1 │"), std::string::npos) << Utf(LineTextOf(line));
}

TEST_F(FileListTest, WhatDeletesAndWhatRescans) {
    const std::string LeftArrow = Extended('K');
    const struct {
        const char* What;
        std::string Keys;
        bool Gone;      // A.TXT (the first entry)
        bool Rescan;
    } cases[] = {
        {"K, *, Y", "K*Y", true, true},
        {"Left arrow asks as K does", LeftArrow + "*Y", true, true},
        {"lower-case k", "k*y", true, true},
        {"Esc at the warning", "K\x1b", false, false},
        {"N at the question", "K*N", false, false},
        // A deletion that was confirmed still rescans after another was given up.
        {"one deleted, another given up", "K*YK\x1b", true, true},
    };
    for (const auto& c : cases) {
        std::string a = Tree.File("dos/a.txt", 1), b = Tree.File("dos/b.txt", 1);
        bool redraw = RunList("\\DOS", c.Keys);
        EXPECT_EQ(!HostExists(a), c.Gone) << c.What;
        EXPECT_EQ(redraw, c.Rescan) << c.What;
        EXPECT_TRUE(HostExists(b)) << c.What;
    }
}

TEST_F(FileListTest, DirectoriesAreNeitherDeletedNorViewed) {
    Tree.File("dos/sub/inner.txt", 5);
    Tree.File("dos/file.txt", 5);
    // K on a directory: the refusal, nothing else.
    ShowList("\\DOS", "K");
    EXPECT_TRUE(ScreenShows("Sorry, but you cannot \"KILL\" a"));
    EXPECT_TRUE(ScreenShows("directory from the file view window."));
    EXPECT_FALSE(RunList("\\DOS", "K "));
    EXPECT_TRUE(HostExists(Tree.Root() + "/dos/sub/inner.txt"));
    // Enter on a directory does nothing; on a file it opens the viewer.
    ShowList("\\DOS", "\r");
    EXPECT_FALSE(ScreenShows("ESC - Exit File View"));
    EXPECT_EQ(BarRow(), 1);
    ShowList("\\DOS", std::string(Extended('P')) + "\r");
    EXPECT_TRUE(ScreenShows("ESC - Exit File View"));
}

TEST_F(FileListTest, AnEmptyListTakesOnlyEsc) {
    Tree.Dir("empty");
    ShowList("\\EMPTY", std::string("K\r") + Extended('P') + Extended('O') + "Q");
    EXPECT_TRUE(ScreenShows("This Directory Is Empty."));
    EXPECT_FALSE(ScreenShows("Sorry"));
    EXPECT_FALSE(ScreenShows("About to DELETE"));
    EXPECT_EQ(BarRow(), 0);
    // Nothing but the counts, the path and the notice inside the box.
    EXPECT_EQ(Cells(Left, Right, 7), "                This Directory Is Empty.");
    for (int row = 4; row <= 23; row++) {
        if (row != 7) {
            EXPECT_EQ(Cells(Left, Right, row), "") << row;
        }
    }
}

std::string RunFunction(void* f) { return (*static_cast<std::function<std::string()>*>(f))(); }

// Another user's directory of mode 700 cannot be read; it must not look
// empty. A gone directory still reads as empty (nothing is there).
TEST_F(FileListTest, ADirectoryThatCannotBeReadSaysSo) {
    Tree.File("secret/inside.txt", 1);
    Tree.Chmod("secret", 0700);
    if (::geteuid() != 0) GTEST_SKIP() << "needs a directory of another user";
    // The drive's root is the unprivileged user's; SECRET stays root's.
    ASSERT_EQ(::chown(Tree.Root().c_str(), 65534, 65534), 0);
    std::function<std::string()> body = [this]() {
        ShowList("\\SECRET", "");
        std::string out;
        if (ScreenShows("This Directory Is Empty.")) out += "shown as empty\n";
        if (Cells(Left, Right, 7) != "             This Directory Cannot Be Read.") {
            out += "row 6: '" + Cells(Left, Right, 7) + "'\n";
        }
        if (Cells(Left, Right, 2) != "                 0 Files, 0 Directories") out += "counts\n";
        return out;
    };
    bool skipped = false;
    std::string problems = RunUnprivileged(RunFunction, &body, skipped);
    if (skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(problems, "");
}

// Bytes the program holds on the heap now.
size_t HeapInUse() { return AllocatedBytes(); }

// The most the heap held beyond the name state, taken at every screen the
// window shows: the names are counted apart where they are in memory.
struct HeapWatch {
    size_t Most = 0;
};

size_t HeldBeyondNames() {
    size_t directories, names;
    return HeapInUse() - DosNameStateBytes(directories, names);
}

void NoteHeap(const uint8_t*, void* context) {
    HeapWatch& w = *static_cast<HeapWatch*>(context);
    w.Most = std::max(w.Most, HeldBeyondNames());
}

// A large directory's list costs little while the window is open and is
// given back as it closes, opening after opening; its names too wait
// outside the heap once it has closed.
TEST_F(FileListTest, TheListOfALargeDirectoryIsSmallAndGivenBackAtEsc) {
    constexpr int Files = 20000;
    Tree.Dir("many");
    int dir = ::open((Tree.Root() + "/many").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dir, 0);
    for (int i = 0; i < Files; i++) {
        int f = ::openat(dir, ("file" + std::to_string(i) + ".txt").c_str(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(f, 0);
        ::close(f);
    }
    ::close(dir);
    const std::string keys = Extended('O') + Extended('G');
    const size_t closed = HeldBeyondNames(), before = HeapInUse();
    for (int opening = 0; opening < 3; opening++) {
        HeapWatch watch;
        Console.OnPresent = NoteHeap;
        Console.PresentContext = &watch;
        EXPECT_FALSE(RunList("\\MANY", keys));
        Console.OnPresent = nullptr;
        const size_t open = watch.Most > closed ? watch.Most - closed : 0;
        EXPECT_LE(open / Files, 100u) << "bytes per entry while open, opening " << opening;
        // Back to where it was, give or take a few small blocks.
        const size_t after = HeldBeyondNames();
        EXPECT_LE(after, closed + 4096) << "held after Esc, opening " << opening << ": " << after - closed;
        // The 20,000 names handed out (a table of some 400 KB) included:
        // what stays is the table's own record.
        EXPECT_LE(HeapInUse(), before + 8192) << "held with the names, opening " << opening << ": "
                                              << HeapInUse() - before;
    }
}

}  // namespace
