// The kill acts only on what the report listed: directories exchanged or
// replaced after the scan are passed over, names are removed without
// changing the files other names reach, what is left is told, and the
// subtree is found by parent lines at any depth.
#include "browse/browse_helpers.h"
#include "browse/kill.h"
#include "state/colours.h"
#include "state/state.h"
#include "platform/console/console.h"
#include "platform/host/exitchain.h"
#include "scan/linetable.h"
#include "scan/scan_helpers.h"
#include "support/birthtime_seam.h"
#include "support/tree_digest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Exchanges two host paths at once (both stay, each where the other was).
bool Exchange(const std::string& a, const std::string& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

uint64_t InodeOf(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? uint64_t(st.st_ino) : 0;
}

class KillTrustTest : public BrowseTest {
public:
    // The report of the drive now, and the kill's walk over the subtree of
    // the line of `path`; false when the report has no such line.
    bool ListThenKill(const std::string& path, TreeRemoval& left, void (*between)(void*) = nullptr,
                      void* context = nullptr) {
        int line = ScanAndFind(path);
        if (line == 0) return false;
        if (between) between(context);
        int counter = 0, next = SubtreeEnd(line);
        DeleteTree(line, next, counter, next - line, left);
        return true;
    }

    // K, "*", Y on \VICTIM; the box after the rescan waits for a key that
    // does not come. What differs from the box expected, empty when none.
    std::string KillAndReadTheBox() {
        int line = ScanAndFind("\\VICTIM");
        if (line == 0) return "no line for \\VICTIM\n";
        Console.Keys("*Y");
        bool redraw = false;
        try {
            KillDirectory(line, redraw);
            return "no box waited for a key\n";
        } catch (const HeadlessKeysExhausted&) {
        }
        std::string problems;
        // Either file of LOCKED is met first, in host order.
        const std::string one = "Not deleted: C:\\VICTIM\\LOCKED\\STAYS.TXT";
        const std::string first = ScreenShows(one) ? one : "Not deleted: C:\\VICTIM\\LOCKED\\STAYS2.TXT",
                          second = "You have no permission to delete it; 1 more left";
        for (const std::string& text : {first, second}) {
            int row = 0;
            for (int y = 1; y <= 25 && !row; y++) {
                if (Cells(1, 80, y).find(text) != std::string::npos) row = y;
            }
            if (!row) {
                problems += "no \"" + text + "\" on the screen\n";
                continue;
            }
            // Centred in the box, in the boxes' colours.
            const std::string shown = Console.Row(row);
            int x = int(shown.find(text)) + 1;
            int middle = x + int(text.size()) / 2;
            if (middle < 39 || middle > 41) problems += text + " is not centred\n";
            if (Console.AttrAt(x, row) != Colour(WarningFg) + 16 * Colour(WarningBg)) problems += text + " colours\n";
        }
        if (!ScreenShows("- PRESS ANY KEY -")) problems += "no one-key prompt\n";
        // The box stands over the fresh report: VICTIM and LOCKED are in it.
        if (LineOfPath("\\VICTIM\\LOCKED") == 0) problems += "the report was not read again\n";
        if (LineOfPath("\\VICTIM\\FREE") != 0) problems += "FREE is still in the report\n";
        return problems;
    }

    int ScanAndFindLine(const std::string& path) { return ScanAndFind(path); }

protected:
    // drive/VICTIM/SUB holding three files, drive/KEEP, and outside the
    // drive CAN with a canary at two depths.
    void MakeVictim() {
        Tree.FileText("drive/VICTIM/SUB/f1.txt", "one");
        Tree.FileText("drive/VICTIM/SUB/f2.txt", "two");
        Tree.FileText("drive/VICTIM/SUB/f3.txt", "three");
        Tree.FileText("drive/KEEP/kept1.txt", "kept one");
        Tree.FileText("drive/KEEP/deep/kept2.txt", "kept two");
        Tree.FileText("outside/CAN/canary.txt", "canary");
        Tree.FileText("outside/CAN/deep/canary2.txt", "canary two");
        Drive = Tree.Root() + "/drive";
        SelectFixtureDrive(Drive);
    }
    std::string Drive;
};

struct ExchangeCase {
    const char* What;
    std::string With;  // relative to the fixture root
};

void ExchangeNow(void* pair) {
    auto* p = static_cast<std::pair<std::string, std::string>*>(pair);
    ASSERT_TRUE(Exchange(p->first, p->second)) << std::strerror(errno);
}

TEST_F(KillTrustTest, ADirectoryExchangedAfterTheListingIsPassedOver) {
    const ExchangeCase cases[] = {
        {"a directory outside the drive", "outside/CAN"},
        {"a sibling inside the drive", "drive/KEEP"},
    };
    for (const ExchangeCase& c : cases) {
        MakeVictim();
        const std::string other = Tree.Root() + "/" + c.With, sub = Drive + "/VICTIM/SUB";
        const std::string otherBefore = TreeDigest(other, true), subBefore = TreeDigest(sub, true);
        const std::string outside = TreeDigest(Tree.Root() + "/outside", true);
        std::pair<std::string, std::string> pair{sub, other};
        TreeRemoval left;
        ASSERT_TRUE(ListThenKill("\\VICTIM", left, ExchangeNow, &pair)) << c.What;
        // What came in stands where SUB was, whole; SUB, never entered,
        // is whole where it went.
        EXPECT_EQ(TreeDigest(sub, true), otherBefore) << c.What;
        EXPECT_EQ(TreeDigest(other, true), subBefore) << c.What;
        if (c.With.rfind("outside", 0) != 0) {
            EXPECT_EQ(TreeDigest(Tree.Root() + "/outside", true), outside) << c.What;
        }
        EXPECT_EQ(left.DirsLeft, 2u) << c.What;  // SUB's place and VICTIM
        EXPECT_EQ(left.FirstReason, "It is new since the listing") << c.What;
        fs::remove_all(Tree.Root() + "/drive");
        fs::remove_all(Tree.Root() + "/outside");
    }
}

// Whether `path` lies on ext4, where a directory removed and made again
// takes back its inode number.
bool OnExt4(const std::string& path) {
    struct statfs fs;
    return ::statfs(path.c_str(), &fs) == 0 && fs.f_type == 0xEF53;
}

// Lists drive/VICTIM (A holding a file, B.TXT beside it), then removes A
// and makes it again with a file of its own. The line of `killed`; 0 when
// ext4 gave the listed inode to no new A (a busy disk takes them too).
int ListThenRemakeA(KillTrustTest& test, TempTree& tree, const std::string& killed) {
    const std::string host = tree.Root() + "/drive/VICTIM/A";
    for (int attempt = 0; attempt < 10; attempt++) {
        tree.FileText("drive/VICTIM/A/old.txt", "listed");
        tree.FileText("drive/VICTIM/B.TXT", "beside");
        SelectFixtureDrive(tree.Root() + "/drive");
        const int line = test.ScanAndFindLine(killed);
        const uint64_t listed = InodeOf(host);
        fs::remove(host + "/old.txt");
        if (line == 0 || ::rmdir(host.c_str()) != 0) return 0;
        // Freed inodes are handed out again once the journal has them; one
        // handed out first (its file's, another program's) is parked
        // outside the drive, holding its number.
        tree.Dir("parked");
        for (int tries = 0; tries < 8; tries++) {
            int rootFd = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
            if (rootFd >= 0) {
                ::syncfs(rootFd);
                ::close(rootFd);
            }
            if (::mkdir(host.c_str(), 0755) != 0) return 0;
            if (InodeOf(host) == listed) {
                tree.FileText("drive/VICTIM/A/new.txt", "made after the scan");
                return line;
            }
            ::rename(host.c_str(), (tree.Root() + "/parked/" + std::to_string(tries)).c_str());
        }
        fs::remove_all(tree.Root() + "/drive");
        fs::remove_all(tree.Root() + "/parked");
    }
    return 0;
}

TEST_F(KillTrustTest, ADirectoryRemadeSinceTheScanIsNeitherEnteredNorRemoved) {
    if (!OnExt4(Tree.Root())) GTEST_SKIP() << "the temporary directory is not on ext4, which gives inodes back";
    // VICTIM\A is made again after the scan: below the directory killed,
    // or the directory killed itself.
    const struct {
        const char* What;
        const char* Killed;
    } cases[] = {
        {"a remade leaf", "\\VICTIM"},
        {"a remade top", "\\VICTIM\\A"},
    };
    for (const auto& c : cases) {
        const int line = ListThenRemakeA(*this, Tree, c.Killed);
        if (line == 0) GTEST_SKIP() << c.What << ": the file system gave out other inodes";
        int counter = 0, next = SubtreeEnd(line);
        TreeRemoval left;
        DeleteTree(line, next, counter, next - line, left);
        EXPECT_EQ(HostFileText(Tree.Root() + "/drive/VICTIM/A/new.txt"), "made after the scan") << c.What;
        EXPECT_GE(left.DirsLeft, 1u) << c.What;
        EXPECT_EQ(left.FirstReason, "It is new since the listing") << c.What;
        fs::remove_all(Tree.Root() + "/drive");
        fs::remove_all(Tree.Root() + "/parked");
    }
}

// Where the file system keeps no birth time, its generation number tells
// a directory made again under the listed inode number: the seam gives A
// another generation after the scan, as a remade A gets, under the same
// inode (which the file system may or may not hand back for real).
TEST_F(KillTrustTest, WithoutBirthTimesTheGenerationTellsARemadeDirectory) {
    struct Unhide {
        ~Unhide() { ShowBirthTimes(); }
    } unhide;
    const struct {
        const char* What;
        const char* Killed;
        bool Remade;
    } cases[] = {
        {"a remade leaf", "\\VICTIM", true},
        {"a remade top", "\\VICTIM\\A", true},
        {"nothing remade, the leaf's parent killed", "\\VICTIM", false},
        {"nothing remade, the top killed", "\\VICTIM\\A", false},
    };
    for (const auto& c : cases) {
        HideBirthTimes();
        const std::string a = Tree.Root() + "/drive/VICTIM/A";
        Tree.FileText("drive/VICTIM/A/old.txt", "listed");
        Tree.FileText("drive/VICTIM/B.TXT", "beside");
        SelectFixtureDrive(Tree.Root() + "/drive");
        const int line = ScanAndFindLine(c.Killed);
        ASSERT_NE(line, 0) << c.What;
        EXPECT_GT(GenerationsAsked(), 0) << c.What << ": the scan asked no generation";
        if (c.Remade) {
            fs::remove(a + "/old.txt");
            Tree.FileText("drive/VICTIM/A/new.txt", "made after the scan");
            SetGeneration(a, 2);
        }
        int counter = 0, next = SubtreeEnd(line);
        TreeRemoval left;
        DeleteTree(line, next, counter, next - line, left);
        if (c.Remade) {
            EXPECT_EQ(HostFileText(a + "/new.txt"), "made after the scan") << c.What;
            EXPECT_GE(left.DirsLeft, 1u) << c.What;
            EXPECT_EQ(left.FirstReason, "It is new since the listing") << c.What;
        } else {
            EXPECT_FALSE(fs::exists(a)) << c.What;
            EXPECT_EQ(left.DirsLeft, 0u) << c.What << ": " << left.FirstPath << " " << left.FirstReason;
        }
        ShowBirthTimes();
        fs::remove_all(Tree.Root() + "/drive");
    }
}

// Exchanges run on in a thread for as long as the kill runs: each pair
// swapped back and forth.
struct Exchanger {
    std::vector<std::pair<std::string, std::string>> Pairs;
    std::atomic<bool> Stop{false};
    std::atomic<long> Done{0};
    void Run() {
        while (!Stop.load()) {
            for (const auto& p : Pairs) {
                if (Exchange(p.first, p.second)) Done++;
            }
        }
    }
};

// Where a directory is now below root, by its inode; "" when nowhere.
std::string PlaceOf(uint64_t ino, const std::string& root) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (InodeOf(it->path().string()) == ino) return it->path().string();
    }
    return "";
}

TEST_F(KillTrustTest, ExchangesDuringAKillOfThousandsOfFilesNeverReachOutside) {
    for (int run = 0; run < 20; run++) {
        Tree.FileText("outside/CAN/canary.txt", "canary");
        Tree.FileText("outside/CAN/deep/canary2.txt", "canary two");
        Tree.FileText("drive/KEEP/kept1.txt", "kept one");
        Tree.FileText("drive/KEEP/deep/kept2.txt", "kept two");
        for (const char* sub : {"A", "B"}) {
            std::string dir = Tree.Dir(std::string("drive/VICTIM/") + sub);
            int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            for (int i = 0; i < 1500; i++) {
                int f = ::openat(fd, ("f" + std::to_string(i)).c_str(), O_CREAT | O_WRONLY, 0644);
                if (f >= 0) ::close(f);
            }
            ::close(fd);
            Tree.FileText(std::string("drive/VICTIM/") + sub + "/inner/x.txt", "x");
        }
        const std::string drive = Tree.Root() + "/drive", can = Tree.Root() + "/outside/CAN", keep = drive + "/KEEP";
        SelectFixtureDrive(drive);
        const std::string canBefore = TreeDigest(can, true), keepBefore = TreeDigest(keep, true);
        const uint64_t canIno = InodeOf(can), keepIno = InodeOf(keep);

        Exchanger ex;
        ex.Pairs = {{drive + "/VICTIM/A", can}, {drive + "/VICTIM/B", keep}, {drive + "/VICTIM/A/inner", can}};
        std::thread thread;
        auto start = [](void* e) {
            auto* x = static_cast<std::pair<Exchanger*, std::thread*>*>(e);
            *x->second = std::thread([ex = x->first] { ex->Run(); });
        };
        std::pair<Exchanger*, std::thread*> both{&ex, &thread};
        TreeRemoval left;
        ASSERT_TRUE(ListThenKill("\\VICTIM", left, start, &both));
        ex.Stop = true;
        thread.join();

        // Wherever the exchanges left them, the canaries and KEEP are whole.
        const std::string canAt = PlaceOf(canIno, Tree.Root());
        ASSERT_NE(canAt, "") << "run " << run << ": CAN is gone";
        EXPECT_EQ(TreeDigest(canAt, true), canBefore) << "run " << run << ", " << ex.Done << " exchanges";
        const std::string keepAt = PlaceOf(keepIno, Tree.Root());
        ASSERT_NE(keepAt, "") << "run " << run << ": KEEP is gone";
        EXPECT_EQ(TreeDigest(keepAt, true), keepBefore) << "run " << run << ", " << ex.Done << " exchanges";
        fs::remove_all(Tree.Root() + "/drive");
        fs::remove_all(Tree.Root() + "/outside");
    }
}

// Swaps each listed empty leaf with an empty directory outside the drive
// and back again, for as long as the kill runs (at most Limit swaps): a
// pair left swapped is swapped back as soon as both names are there.
struct LeafExchanger {
    static constexpr long Limit = 400000;
    std::vector<std::pair<std::string, std::string>> Pairs;
    std::atomic<bool> Stop{false};
    std::atomic<long> Done{0};
    void Run() {
        while (!Stop.load() && Done.load() < Limit) {
            for (const auto& p : Pairs) {
                if (!Exchange(p.first, p.second)) continue;  // the leaf is gone
                Done++;
                // Back, waiting while the leaf's name is away for a moment.
                for (int tries = 0; tries < 100000 && !Exchange(p.first, p.second); tries++) std::this_thread::yield();
            }
        }
    }
};

TEST_F(KillTrustTest, AnEmptyLeafExchangedWhileTheKillRunsNeverGoesOutsideNorTakesTheOutsideOne) {
    constexpr int Rounds = 30, Leaves = 16;
    long exchanges = 0;
    for (int round = 0; round < Rounds; round++) {
        LeafExchanger ex;
        std::vector<uint64_t> listed, outsiders;
        for (int i = 0; i < Leaves; i++) {
            const std::string leaf = Tree.Dir("drive/VICTIM/L" + std::to_string(i));
            const std::string other = Tree.Dir("outside/O" + std::to_string(i));
            ex.Pairs.push_back({leaf, other});
            listed.push_back(InodeOf(leaf));
            outsiders.push_back(InodeOf(other));
        }
        Drive = Tree.Root() + "/drive";
        SelectFixtureDrive(Drive);
        std::thread thread;
        auto start = [](void* e) {
            auto* x = static_cast<std::pair<LeafExchanger*, std::thread*>*>(e);
            *x->second = std::thread([ex = x->first] { ex->Run(); });
        };
        std::pair<LeafExchanger*, std::thread*> both{&ex, &thread};
        TreeRemoval left;
        ASSERT_TRUE(ListThenKill("\\VICTIM", left, start, &both));
        ex.Stop = true;
        thread.join();
        exchanges += ex.Done;

        const std::string outside = Tree.Root() + "/outside";
        for (int i = 0; i < Leaves; i++) {
            EXPECT_EQ(PlaceOf(listed[size_t(i)], outside), "") << "round " << round << ": L" << i << " is outside";
            EXPECT_NE(PlaceOf(outsiders[size_t(i)], Tree.Root()), "") << "round " << round << ": O" << i << " was removed";
        }
        fs::remove_all(Drive);
        fs::remove_all(outside);
    }
    RecordProperty("exchanges", std::to_string(exchanges));
}

TEST_F(KillTrustTest, RemovingAReadOnlyNameLeavesTheFileItsOtherNameReaches) {
    Tree.FileText("outside/ro.txt", "read-only, outside");
    Tree.Chmod("outside/ro.txt", 0444);
    Tree.FileText("drive/VICTIM/plain.txt", "plain");
    const std::string outside = Tree.Root() + "/outside/ro.txt";
    ASSERT_EQ(::link(outside.c_str(), (Tree.Root() + "/drive/VICTIM/ro.txt").c_str()), 0);
    ASSERT_EQ(::link(outside.c_str(), (Tree.Root() + "/drive/VICTIM/ro2.txt").c_str()), 0);
    struct stat before;
    ASSERT_EQ(::lstat(outside.c_str(), &before), 0);
    SelectFixtureDrive(Tree.Root() + "/drive");

    TreeRemoval left;
    ASSERT_TRUE(ListThenKill("\\VICTIM", left));

    EXPECT_FALSE(HostExists(Tree.Root() + "/drive/VICTIM"));
    EXPECT_EQ(left.FilesLeft + left.DirsLeft, 0u) << left.FirstReason;
    struct stat after;
    ASSERT_EQ(::lstat(outside.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_nlink, 1u);
    EXPECT_EQ(HostFileText(outside), "read-only, outside");
}

// Everything but the subtree's own lines of a digest.
std::string Without(const std::string& digest, const std::string& prefix) {
    std::istringstream in(digest);
    std::string line, out;
    while (std::getline(in, line)) {
        if (line.compare(0, prefix.size() + 1, prefix + "/") == 0 || line.compare(0, prefix.size() + 1, prefix + " ") == 0) {
            continue;
        }
        out += line + "\n";
    }
    return out;
}

TEST_F(KillTrustTest, OnAnUntouchedTreeTheSubtreeGoesWholeAndNothingElse) {
    // Read by either scan, the report lists the same directories to go.
    for (bool memoryMode : {true, false}) {
        // Each kind of entry a host tree holds, inside the subtree and beside it.
        for (const char* side : {"VICTIM", "VICTIMX", "KEEP"}) {
            const std::string s = side;
            Tree.FileText(s + "/plain.txt", "plain " + s);
            Tree.FileText(s + "/.hidden", "hidden");
            Tree.FileText(s + "/Long File Name.txt", "aliased");
            Tree.FileText(s + "/ro.txt", "read-only");
            Tree.Chmod(s + "/ro.txt", 0444);
            Tree.FileText(s + "/a/b/c/leaf.txt", "leaf");
            Tree.Dir(s + "/empty");
            Tree.Dir(s + "/.hiddendir/inner");
            Tree.Dir(s + "/Mixed Case Dir/sub");
            Tree.Link(s + "/linkdir", "../KEEP");
            Tree.Link(s + "/dangling", "nowhere");
            ::mkfifo((Tree.Root() + "/" + s + "/fifo").c_str(), 0644);
        }
        const std::string expected = Without(TreeDigest(Tree.Root(), true), "VICTIM");
        UseMemoryBuffer = memoryMode;
        TreeRemoval left;
        ASSERT_TRUE(ListThenKill("\\VICTIM", left));
        UseMemoryBuffer = true;
        EXPECT_EQ(TreeDigest(Tree.Root(), true), expected) << memoryMode;
        EXPECT_FALSE(HostExists(Tree.Root() + "/VICTIM")) << memoryMode;
        EXPECT_EQ(left.FilesLeft + left.DirsLeft, 0u) << left.FirstReason;
        fs::remove_all(Tree.Root() + "/VICTIMX");
        fs::remove_all(Tree.Root() + "/KEEP");
    }
}

// The subtree's end as the paths tell it: the first line after `line`
// whose path is not below the line's.
int SubtreeEndByPaths(int line) {
    const std::string path = LinePathOf(line);
    int m = line + 1;
    for (;; m++) {
        std::string p = LinePathOf(m);
        if (!(p.size() > path.size() + 1 && p.compare(0, path.size(), path) == 0 && p[path.size()] == '\\')) break;
    }
    return m;
}

TEST_F(KillTrustTest, ADeepSubtreeEndsWhereItsPathsDo) {
    MakeDeepChain(Tree.Root(), 1200, "DEEP", 1);
    Tree.File("DEEP/DEEPER/x", 1);  // a second child high up
    Tree.File("DEEPX/keep", 1);
    Tree.File("ZZZ/keep", 1);
    ScanAndFind("\\DEEP");
    int checked = 0;
    for (int line = 1; line <= LastLine(); line++) {
        if (LinePathOf(line)[0] != '\\') continue;
        // Every tree line down the chain, at each depth, ends where its paths do.
        if (line % 149 != 0 && line > 10 && line < LastLine() - 3) continue;
        EXPECT_EQ(SubtreeEnd(line), SubtreeEndByPaths(line)) << LinePathOf(line).substr(0, 40);
        checked++;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(SubtreeEnd(LineOfPath("\\DEEP")), LineOfPath("\\DEEPX"));
    RemoveDeepChain(Tree.Root(), "DEEP");
}

TEST(KillSubtreeEnd, LinesGivenTheirPathsEndWhereThePathsDo) {
    EmptyLineTable();
    for (const char* path : {"*", "\\D", "\\D\\A", "\\D\\A\\B", "\\D\\C", "\\DX", "\\DX\\D", "*"}) AddReportLine("line", path);
    const struct {
        int Line, End;
    } cases[] = {{2, 6}, {3, 5}, {4, 5}, {5, 6}, {6, 8}, {7, 8}};
    for (const auto& c : cases) EXPECT_EQ(SubtreeEnd(c.Line), c.End) << c.Line;
    ReleaseReportLines();
    EmptyLineTable();
}

// Run as an unprivileged user who owns the tree but may not write one
// directory: the kill comes back with a box that says what was left.
std::string KillWithALockedDirectory(void* test) { return static_cast<KillTrustTest*>(test)->KillAndReadTheBox(); }

TEST_F(KillTrustTest, AKillThatLeavesFilesSaysHowManyAndWhy) {
    Tree.FileText("drive/VICTIM/locked/stays.txt", "in a directory without write right");
    Tree.FileText("drive/VICTIM/locked/stays2.txt", "and another");
    Tree.FileText("drive/VICTIM/free/goes.txt", "free");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chmod(Tree.Root().c_str(), 0755), 0);
        ASSERT_EQ(::lchown(Tree.Root().c_str(), 65534, 65534), 0);
        for (const auto& e : fs::recursive_directory_iterator(Tree.Root())) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path();
        }
    }
    Tree.Chmod("drive/VICTIM/locked", 0555);
    SelectFixtureDrive(Tree.Root() + "/drive");
    bool skipped = false;
    std::string problems = RunUnprivileged(KillWithALockedDirectory, this, skipped);
    if (skipped) GTEST_SKIP() << "cannot run as an unprivileged user";
    EXPECT_EQ(problems, "");
    EXPECT_FALSE(HostExists(Tree.Root() + "/drive/VICTIM/free"));
    EXPECT_TRUE(HostExists(Tree.Root() + "/drive/VICTIM/locked/stays.txt"));
    Tree.Chmod("drive/VICTIM/locked", 0755);
}

// A noted ending signal ends the program at the walk's next step: here
// its first, so nothing is deleted, and the process dies of that signal.
TEST_F(KillTrustTest, ANotedEndingSignalEndsTheWalk) {
    for (int i = 0; i < 20; i++) Tree.FileText("VICTIM/D" + std::to_string(i) + "/f.txt", "f");
    const std::string before = TreeDigest(Tree.Root());
    int line = ScanAndFind("\\VICTIM");
    ASSERT_GT(line, 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        NoteEndingSignal(SIGTERM);
        int counter = 0;
        TreeRemoval left;
        DeleteTree(line, SubtreeEnd(line), counter, 21, left);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(TreeDigest(Tree.Root()), before);
}

}  // namespace
