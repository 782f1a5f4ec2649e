// The kill command: the subtree as the report shows it, the two
// confirmations, and a walk that deletes exactly the directory the line
// names, whatever the host tree holds.
#include "state/colours.h"
#include "state/state.h"
#include "browse/browse_helpers.h"
#include "browse/kill.h"
#include "browse/leftbox.h"
#include "platform/console/console.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The kill box's inside: columns 12 to 77, inside row r on screen row r + 3.
constexpr int Left = 12, Right = 77;
int ScreenRowOf(int insideRow) { return insideRow + 3; }

class KillTest : public BrowseTest {
public:
    bool KillAsUserBody(int& counter, TreeRemoval& left) { return KillPath("\\VICTIM", counter, left, 1); }

protected:
    std::string InsideRow(int r) const { return Cells(Left, Right, ScreenRowOf(r)); }
    // Listing row n (1 to 9): the arrows in columns 1 and 2, the line from 3.
    std::string Arrows(int n) const { return Cells(Left, Left + 1, ScreenRowOf(8 + n)); }
    std::string Listed(int n) const { return Cells(Left + 2, Right, ScreenRowOf(8 + n)); }
    // Kills line `line` and stops where the keys run out.
    void KillUntilKeysEnd(int line, const std::string& keys) {
        Console.Keys(keys);
        bool redraw = false;
        EXPECT_THROW(KillDirectory(line, redraw), HeadlessKeysExhausted);
    }
    // Scans the drive and deletes the subtree of the line of `path` as the
    // kill does; false when the report has no such line.
    bool KillPath(const std::string& path, int& counter, TreeRemoval& left, int total = -1) {
        int line = ScanAndFind(path);
        if (line == 0) return false;
        int next = SubtreeEnd(line);
        DeleteTree(line, next, counter, total < 0 ? next - line : total, left);
        return true;
    }
    std::vector<std::string> TableNow() const {
        std::vector<std::string> lines;
        for (int i = 1; i <= LastLine(); i++) {
            lines.push_back(std::string(LineTextOf(i)) + "|" + std::string(LinePathOf(i)));
        }
        return lines;
    }
};

TEST_F(KillTest, TheBoxListsTheSubtreeAsTheReportHasIt) {
    Tree.File("dos/bin/a", 1);
    Tree.File("dos/util/b", 1);
    Tree.File("dosx/keep", 1);
    Tree.File("dos.old/keep", 1);
    int line = ScanAndFind("\\DOS");
    ASSERT_GT(line, 0);
    KillUntilKeysEnd(line, "");
    const char* const rows[] = {
        "",
        "                      About to DELETE C:\\DOS",
        "         including ALL of it's files and subdirectories.",
        "                 Look through this listing first!",
        "",
        "         - To do the delete press \"*\", or ESC to abort -",
        "",
        "                              C:\\DOS",
    };
    for (int r = 1; r <= 8; r++) EXPECT_EQ(InsideRow(r), rows[r - 1]) << r;
    // \DOS, \DOS\BIN and \DOS\UTIL, and nothing of \DOS.OLD or \DOSX.
    for (int n = 1; n <= 3; n++) EXPECT_EQ(Listed(n), Utf(LineTextOf(line + n - 1))) << n;
    EXPECT_NE(Listed(2).find("BIN"), std::string::npos);
    EXPECT_NE(Listed(3).find("UTIL"), std::string::npos);
    for (int n = 4; n <= 9; n++) EXPECT_EQ(Listed(n), "") << n;
    EXPECT_EQ(Arrows(1), "");
    EXPECT_EQ(Arrows(9), "");
    EXPECT_EQ(Console.AttrAt(Left + 2, ScreenRowOf(9)), Colour(BarFg) + 16 * Colour(BarBg));
    EXPECT_EQ(Console.AttrAt(Left, ScreenRowOf(2)), Colour(WarningFg) + 16 * Colour(WarningBg));
}

TEST_F(KillTest, TheListingScrollsWithUpAndDownOnly) {
    for (int i = 1; i <= 11; i++) Tree.Dir("big/s" + std::to_string(10 + i));
    int line = ScanAndFind("\\BIG");
    ASSERT_GT(line, 0);
    const std::string Up = Extended('H'), Down = Extended('P');
    const struct {
        const char* What;
        std::string Keys;
        int Top;  // offset of the first line shown from the subtree's first
    } cases[] = {
        {"at first", "", 0},
        {"down once", Down, 1},
        {"down to the end", Down + Down + Down, 3},
        {"no further than the last line on the ninth row", Down + Down + Down + Down + Down, 3},
        {"up again", Down + Down + Up, 1},
        {"up at the top", Up, 0},
        {"typed P and H scroll", "PPH", 1},
        {"lower-case p and h do not", "pph", 0},
        {"other keys do nothing", std::string("Q") + Extended('Q') + "\r", 0},
    };
    for (const auto& c : cases) {
        KillUntilKeysEnd(line, c.Keys);
        for (int n = 1; n <= 9; n++) EXPECT_EQ(Listed(n), Utf(LineTextOf(line + c.Top + n - 1))) << c.What << " " << n;
        EXPECT_EQ(Arrows(1), c.Top > 0 ? "▲▲" : "") << c.What;
        EXPECT_EQ(Arrows(9), c.Top < 3 ? "▼▼" : "") << c.What;
        EXPECT_EQ(Console.AttrAt(Left, ScreenRowOf(9)), Colour(WarningFg) + 16 * Colour(WarningBg)) << c.What;
    }
}

TEST_F(KillTest, NothingIsDeletedWithoutBothConfirmations) {
    Tree.File("dos/bin/a", 1);
    Tree.File("dos/b", 1);
    int line = ScanAndFind("\\DOS");
    ASSERT_GT(line, 0);
    const std::string before = TreeDigest(Tree.Root());
    const std::vector<std::string> table = TableNow();
    const struct {
        const char* What;
        std::string Keys;
    } cases[] = {
        {"Esc in the listing", "\x1b"},
        {"N in the question", "*N"},
        {"keys that are neither, then Esc", "ab\r\x1b"},
        {"Esc in the question is no answer; N is", "*\x1bN"},
    };
    for (const auto& c : cases) {
        Console.Keys(c.Keys);
        bool redraw = true;
        KillDirectory(line, redraw);
        EXPECT_EQ(Console.KeysLeft(), 0u) << c.What;
        EXPECT_FALSE(redraw) << c.What;
        EXPECT_EQ(LastKey, ' ') << c.What;
        EXPECT_EQ(TreeDigest(Tree.Root()), before) << c.What;
        EXPECT_EQ(TableNow(), table) << c.What;
    }
}

// What the gauge row shows at each moment the screen is presented.
std::vector<std::string>* GaugeFrames = nullptr;
void RecordGauge(const uint8_t* cells, void*) {
    std::string row;
    const int y = ScreenRowOf(5);
    for (int x = Left; x <= Right; x++) row.push_back(static_cast<char>(cells[(y - 1) * 160 + (x - 1) * 2]));
    GaugeFrames->push_back(row);
}

TEST_F(KillTest, StarAndYesDeleteTheSubtreeAndRescan) {
    Tree.File("dos/bin/a", 1);
    Tree.File("dos/util/deep/b", 1);
    Tree.File("dos/c", 1);
    Tree.File("dosx/keep", 1);
    Tree.File("other/keep", 1);
    const std::string dosx = TreeDigest(Tree.Root() + "/dosx"), other = TreeDigest(Tree.Root() + "/other");
    int line = ScanAndFind("\\DOS");
    ASSERT_GT(line, 0);

    std::vector<std::string> frames;
    GaugeFrames = &frames;
    Console.OnPresent = RecordGauge;
    Console.Keys("*Y");
    bool redraw = false;
    KillDirectory(line, redraw);
    Console.OnPresent = nullptr;

    EXPECT_TRUE(redraw);
    EXPECT_EQ(LastKey, ' ');
    EXPECT_FALSE(HostExists(Tree.Root() + "/dos"));
    EXPECT_EQ(TreeDigest(Tree.Root() + "/dosx"), dosx);
    EXPECT_EQ(TreeDigest(Tree.Root() + "/other"), other);
    // The table is the fresh scan's: no line of the subtree is left.
    EXPECT_EQ(LineOfPath("\\DOS"), 0);
    EXPECT_EQ(LineOfPath("\\DOS\\BIN"), 0);
    EXPECT_GT(LineOfPath("\\DOSX"), 0);
    ConWindowRect w = ConCurrentWindow();
    EXPECT_EQ(w.Y1, 2);
    // Four directories: the gauge fills in steps of ten blocks, to full.
    const std::string full = std::string(13, ' ') + std::string(40, '\xDB');
    const std::string quarter = std::string(13, ' ') + std::string(10, '\xDB') + std::string(30, '\xB0');
    bool sawFull = false, sawQuarter = false;
    for (const std::string& f : frames) {
        if (f.substr(0, 53) == full) sawFull = true;
        if (f.substr(0, 53) == quarter) sawQuarter = true;
    }
    EXPECT_TRUE(sawQuarter);
    EXPECT_TRUE(sawFull);
}

TEST_F(KillTest, TheWalkCountsEachDirectoryOnItsGauge) {
    Tree.File("dos/a/x", 1);
    Tree.File("dos/b/y", 1);
    const struct {
        int Total;      // directories the report showed
        int Blocks;     // full blocks after the walk
    } cases[] = {{3, 40}, {6, 20}, {0, 40}, {2, 40}};
    for (const auto& c : cases) {
        Tree.File("dos/a/x", 1);
        Tree.File("dos/b/y", 1);
        int line = ScanAndFind("\\DOS");
        ConWindow(Left, 4, Right, 21);
        ConGotoXY(1, 5);
        int counter = 0;
        TreeRemoval left;
        DeleteTree(line, SubtreeEnd(line), counter, c.Total, left);
        EXPECT_EQ(counter, 3) << c.Total;
        EXPECT_EQ(left.FilesLeft + left.DirsLeft, 0u) << c.Total << left.FirstReason;
        EXPECT_FALSE(HostExists(Tree.Root() + "/dos")) << c.Total;
        std::string row = Console.Row(ScreenRowOf(5)).substr(Left - 1 + 13, 40);
        EXPECT_EQ(row, std::string(size_t(c.Blocks), '\xDB') + std::string(size_t(40 - c.Blocks), '\xB0')) << c.Total;
    }
}

TEST_F(KillTest, TheWalkNeverTouchesTheRootOrAReportLine) {
    Tree.File("a/b", 1);
    Tree.File("c", 1);
    const std::string before = TreeDigest(Tree.Root());
    ScanAndFind("\\A");
    int root = 0;
    for (int i = 1; i <= LastLine() && !root; i++) {
        if (LinePathOf(i + 1) == "\\A") root = i;
    }
    ASSERT_GT(root, 0);
    // The root's line, a header line, the footer, no line, past the end.
    for (int line : {root, 1, LastLine(), 0, LineCount + 3}) {
        int counter = 0;
        TreeRemoval left;
        DeleteTree(line, line + 1, counter, 1, left);
        EXPECT_EQ(counter, 0) << line;
        EXPECT_EQ(TreeDigest(Tree.Root()), before) << line;
    }
}

TEST_F(KillTest, AChainDeeperThanAHostPathCanBeIsDeletedWhole) {
    MakeDeepChain(Tree.Root(), 500, "DDDDDDDD", 3);  // 4,500 characters of path
    Tree.File("DDDDDDDX/keep", 1);
    int counter = 0;
    TreeRemoval left;
    ASSERT_TRUE(KillPath("\\DDDDDDDD", counter, left));
    EXPECT_EQ(counter, 500);
    EXPECT_FALSE(HostExists(Tree.Root() + "/DDDDDDDD"));
    EXPECT_TRUE(HostExists(Tree.Root() + "/DDDDDDDX/keep"));
    RemoveDeepChain(Tree.Root(), "DDDDDDDD");  // only if the walk left some
}

// The hazards a host tree holds, inside the subtree to kill and beside it.
struct HazardTree {
    explicit HazardTree(TempTree& tree) : Tree(tree) {
        Tree.FileText("outside/secret.txt", "not to be touched");
        Tree.FileText("outside/dir/inner.txt", "nor this");
        Tree.FileText("drive/KEEP/kept.txt", "beside the subtree");
        Tree.FileText("drive/VICTIMX/kept.txt", "a sibling named like it");
        Victim = Tree.Root() + "/drive/VICTIM";
        Tree.Link("drive/VICTIM/linkdir", Tree.Root() + "/outside/dir");
        Tree.Link("drive/VICTIM/linkfile", Tree.Root() + "/outside/secret.txt");
        Tree.Link("drive/VICTIM/inlink", "../KEEP");
        Tree.FileText("drive/VICTIM/ro.txt", "read-only");
        Tree.FileText("drive/VICTIM/.hidden", "hidden");
        Tree.FileText("drive/VICTIM/Long File Name.txt", "aliased");
        Tree.FileText("drive/VICTIM/sub/deeper/leaf.txt", "leaf");
        Tree.FileText("drive/VICTIM/sub/.hiddendir/x", "x");
        Tree.Chmod("drive/VICTIM/ro.txt", 0444);
    }
    // What must stay whole whatever the walk does.
    std::string Untouchable() const {
        return TreeDigest(Tree.Root() + "/outside") + TreeDigest(Tree.Root() + "/drive/KEEP") +
               TreeDigest(Tree.Root() + "/drive/VICTIMX");
    }
    TempTree& Tree;
    std::string Victim;
};

// The names below a host directory, one a line, sorted.
std::string NamesBelow(const std::string& root) {
    std::string digest = TreeDigest(root), names;
    for (size_t at = 0; at < digest.size();) {
        size_t end = digest.find('\n', at);
        std::string line = digest.substr(at, end - at);
        names += line.substr(0, line.find(" mode ")) + "\n";
        at = end + 1;
    }
    return names;
}

// A tmpfs mounted inside the subtree, unmounted again whatever happens.
struct TmpfsMount {
    explicit TmpfsMount(const std::string& dir) : Dir(dir) {
        Mounted = ::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") == 0;
        Error = errno;
    }
    ~TmpfsMount() {
        if (Mounted) ::umount2(Dir.c_str(), MNT_DETACH);
    }
    std::string Dir;
    bool Mounted;
    int Error;
};

TEST_F(KillTest, TheWalkStaysInsideItsSubtreeAndOnItsFileSystem) {
    HazardTree hazards(Tree);
    std::string mnt = Tree.Dir("drive/VICTIM/mnt");
    TmpfsMount mount(mnt);
    if (!mount.Mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount.Error);
    Tree.FileText("drive/VICTIM/mnt/on-the-mount.txt", "another file system");
    const std::string untouchable = hazards.Untouchable(), mounted = TreeDigest(mnt);
    SelectFixtureDrive(Tree.Root() + "/drive");

    int counter = 0;
    TreeRemoval left;
    ASSERT_TRUE(KillPath("\\VICTIM", counter, left, 1));

    EXPECT_EQ(hazards.Untouchable(), untouchable);
    EXPECT_EQ(TreeDigest(mnt), mounted) << "the mounted file system is left whole";
    // The mount point could not go, so VICTIM stays with only it inside;
    // everything else, links as links, is gone.
    EXPECT_EQ(NamesBelow(hazards.Victim), "mnt\nmnt/on-the-mount.txt\n");
    EXPECT_EQ(counter, 5);  // VICTIM, SUB, DEEPER, HIDDEN~1 and MNT
    EXPECT_EQ(left.FirstPath, "C:\\VICTIM\\MNT");
    EXPECT_EQ(left.FirstReason, "Another file system is mounted there");
    EXPECT_EQ(left.MoreLeft, 0u);
}

// What the kill left for several causes: the first entry is named with its
// cause, the others counted with the causes they add. Directories made
// after the scan are never listed; a tmpfs makes a mount point.
TEST_F(KillTest, WhatIsLeftForSeveralCausesNamesTheFirstAndCountsTheRest) {
    const struct {
        const char* What;
        bool Mount;                  // a tmpfs on VICTIM\MNT
        std::vector<const char*> Made;  // below VICTIM, after the scan
        const char* FirstPath;
        const char* Line2;
    } cases[] = {
        {"one made after the scan", false, {"late"}, "C:\\VICTIM\\LATE", "It is new since the listing"},
        {"two made after the scan", false, {"late", "sub/later"}, "C:\\VICTIM\\SUB\\LATER",
         "It is new since the listing; 1 more left"},
        {"a mount point and one made after", true, {"late"}, "C:\\VICTIM\\MNT",
         "Another file system is mounted there; 1 more left, 1 other cause"},
    };
    for (const auto& c : cases) {
        Tree.FileText("drive/VICTIM/sub/f.txt", "goes");
        std::string mnt = Tree.Dir("drive/VICTIM/mnt");
        std::unique_ptr<TmpfsMount> mount;
        if (c.Mount) {
            mount = std::make_unique<TmpfsMount>(mnt);
            if (!mount->Mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(mount->Error);
        }
        SelectFixtureDrive(Tree.Root() + "/drive");
        int line = ScanAndFind("\\VICTIM");
        ASSERT_GT(line, 0) << c.What;
        for (const char* made : c.Made) Tree.Dir(std::string("drive/VICTIM/") + made);
        int counter = 0, next = SubtreeEnd(line);
        TreeRemoval left;
        DeleteTree(line, next, counter, next - line, left);
        EXPECT_EQ(left.FirstPath, c.FirstPath) << c.What;
        EXPECT_EQ(LeftBoxSecondLine(left.FirstReason, left.MoreLeft, left.OtherCauses), c.Line2) << c.What;
        mount.reset();
        std::filesystem::remove_all(Tree.Root() + "/drive");
    }
}

// Run as an unprivileged user who owns the whole tree but may not write
// one directory of the subtree.
std::string KillAsUser(void* test) {
    int counter = 0;
    TreeRemoval left;
    if (!static_cast<KillTest*>(test)->KillAsUserBody(counter, left)) return "no line for \\VICTIM\n";
    std::string problems;
    if (counter != 6) problems += "entered " + std::to_string(counter) + " directories\n";
    // LOCKED/STAYS.TXT, then LOCKED and VICTIM themselves.
    if (left.FilesLeft != 1 || left.DirsLeft != 2) {
        problems += "left " + std::to_string(left.FilesLeft) + " files, " + std::to_string(left.DirsLeft) + " dirs\n";
    }
    // Named by the first entry left, in the program's words; the two
    // directories only stayed because it did.
    if (left.FirstPath != "C:\\VICTIM\\LOCKED\\STAYS.TXT") problems += "first " + left.FirstPath + "\n";
    if (left.FirstReason != "You have no permission to delete it") problems += "reason " + left.FirstReason + "\n";
    if (left.MoreLeft != 0) problems += std::to_string(left.MoreLeft) + " more\n";
    return problems;
}

TEST_F(KillTest, WhatCannotBeRemovedIsPassedOver) {
    HazardTree hazards(Tree);
    Tree.FileText("drive/VICTIM/locked/stays.txt", "in a directory without write right");
    Tree.FileText("drive/VICTIM/zlast/after.txt", "taken after the locked one");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(Tree.Root().c_str(), 0755), 0);
        ASSERT_EQ(::lchown(Tree.Root().c_str(), 65534, 65534), 0);
        for (const auto& e : std::filesystem::recursive_directory_iterator(Tree.Root())) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
        }
    }
    Tree.Chmod("drive/VICTIM/locked", 0555);
    const std::string untouchable = hazards.Untouchable();
    SelectFixtureDrive(Tree.Root() + "/drive");

    bool skipped = false;
    std::string problems = RunUnprivileged(KillAsUser, this, skipped);
    if (skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(problems, "");
    EXPECT_EQ(hazards.Untouchable(), untouchable);
    EXPECT_EQ(NamesBelow(hazards.Victim), "locked\nlocked/stays.txt\n");
    EXPECT_NE(TreeDigest(hazards.Victim).find("[in a directory without write right]"), std::string::npos);
}

}  // namespace
