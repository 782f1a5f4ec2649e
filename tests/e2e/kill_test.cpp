// The kill command in a real terminal: the subtree listing, Esc and N that
// delete nothing, "*" and Y that delete exactly the subtree and rescan, the
// refusals, and a kill run as an unprivileged user over a tree with links
// out of the drive and a directory it may not empty.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"
#include "support/tree_digest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const int Magenta = 5;

// Names, types, link targets and contents below a directory, links not followed.
std::string Digest(const std::string& root) {
    std::vector<std::string> lines;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string line = fs::relative(it->path(), root).string();
        if (it->is_symlink(ec)) {
            line += " -> " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_regular_file(ec)) {
            std::ifstream in(it->path(), std::ios::binary);
            std::ostringstream content;
            content << in.rdbuf();
            line += " [" + content.str() + "]";
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

int BarRow(const TmuxSession& s) {
    for (int y = 2; y <= 25; y++) {
        const int bar = TmuxColourOfDos(Magenta);
        if (s.CellAt(1, y).Bg == bar && s.CellAt(80, y).Bg == bar) return y - 1;
    }
    return 0;
}

// Moves the bar to list row `row` from line 6 (row 6 on the first screen).
void BarTo(TmuxSession& s, int row) {
    for (int now = BarRow(s); now != row; now = BarRow(s)) {
        int want = now < row ? now + 1 : now - 1;
        s.SendKeys(now < row ? "Down" : "Up");
        ASSERT_TRUE(s.WaitFor([want](const TmuxSession& t) { return BarRow(t) == want; }, "the bar moving"));
    }
}

// Screen row of the report line that shows `name`, 0 when none.
int RowOf(const TmuxSession& s, const std::string& name) {
    for (int y = 2; y <= 25; y++) {
        if (std::regex_search(s.Row(y), std::regex("─ " + name + " "))) return y;
    }
    return 0;
}

TEST(KillEndToEnd, TheSubtreeGoesAndNothingElse) {
    FixtureDir fixture;
    const std::string root = fixture.Path();
    fixture.Text("DOS/COMMAND.COM", std::string(50000, 'c'));
    fixture.Text("DOS/BIN/TOOL.EXE", std::string(30000, 't'));
    fixture.Text("DOS/BIN/DEEP/X.DAT", "x");
    fixture.Text("DOSX/KEEP.TXT", "a sibling named like it plus a suffix");
    fixture.Text("UTIL/KEEP.TXT", "another directory");
    const std::string dosx = Digest(root + "/DOSX"), util = Digest(root + "/UTIL"), dos = Digest(root + "/DOS");

    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + root}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ UTIL"));
    ASSERT_EQ(RowOf(s, "DOS"), 9);
    BarTo(s, 8);  // \DOS

    // The listing: \DOS, \DOS\BIN and \DOS\BIN\DEEP, not \DOSX.
    s.SendText("k");
    ASSERT_TRUE(s.WaitFor("About to DELETE T:\\DOS"));
    EXPECT_NE(s.ScreenText().find("Look through this listing first!"), std::string::npos);
    EXPECT_NE(s.Row(12).find("├─ DOS"), std::string::npos) << s.Dump();
    EXPECT_NE(s.Row(13).find("│  └─ BIN"), std::string::npos) << s.Dump();
    EXPECT_NE(s.Row(14).find("│     └─ DEEP"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.Row(15).find("DOSX"), std::string::npos) << s.Dump();

    // Esc: nothing is deleted; the box closes over the same report.
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("About to DELETE"));
    EXPECT_EQ(Digest(root + "/DOS"), dos);
    // "*" then N: nothing either.
    s.SendText("K*");
    ASSERT_TRUE(s.WaitFor("You are about to DELETE a lot of files!"));
    s.SendText("n");
    ASSERT_TRUE(s.WaitUntilGone("About to DELETE"));
    EXPECT_EQ(Digest(root + "/DOS"), dos);
    EXPECT_EQ(RowOf(s, "DOS"), 9);

    // "*" then Y: \DOS goes, the report is read again without it.
    s.SendText("K*");
    ASSERT_TRUE(s.WaitFor("You are about to DELETE a lot of files!"));
    s.SendText("y");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return RowOf(t, "DOS") == 0 && RowOf(t, "DOSX") > 0; },
                          "the report without \\DOS"));
    EXPECT_FALSE(fs::exists(root + "/DOS"));
    EXPECT_EQ(Digest(root + "/DOSX"), dosx);
    EXPECT_EQ(Digest(root + "/UTIL"), util);
    EXPECT_TRUE(std::regex_search(s.ScreenText(), std::regex(" Free on drive: [ 0-9,]{7} [kMGT]  of ")));
    EXPECT_NE(s.ScreenText().find("├─ DOSX"), std::string::npos);
    EXPECT_EQ(s.ScreenText().find("About to DELETE"), std::string::npos);

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

TEST(KillEndToEnd, TheRootAndTheReportLinesAreRefused) {
    FixtureDir fixture;
    fixture.File("A/one", 1);
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ A"));
    for (int row : {6, 7}) {  // the rule under the headings, the root line
        BarTo(s, row);
        s.SendText("K");
        ASSERT_TRUE(s.WaitFor("Sorry, but you cannot \"KILL\" the"));
        EXPECT_NE(s.ScreenText().find("root, or any report line."), std::string::npos);
        s.SendKeys("Enter");
        ASSERT_TRUE(s.WaitUntilGone("Sorry, but you cannot"));
    }
    EXPECT_TRUE(fs::exists(fixture.Path() + "/A/one"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

// The kill run by an unprivileged user who owns the tree: links to a
// directory and a file outside the drive, a read-only file, a hidden file,
// an aliased name, and a directory the user may not write.
TEST(KillEndToEnd, AsAUserOverLinksAndALockedDirectory) {
    FixtureDir fixture;
    const std::string root = fixture.Path();
    fixture.Text("outside/secret.txt", "outside the drive");
    fixture.Text("outside/dir/inner.txt", "inside a linked directory");
    const std::string drive = root + "/drive", victim = drive + "/VICTIM";
    fixture.Text("drive/VICTIMX/kept.txt", "sibling");
    fixture.Text("drive/VICTIM/ro.txt", "read-only");
    fixture.Text("drive/VICTIM/.hidden", "hidden");
    fixture.Text("drive/VICTIM/A Long Name.txt", "aliased");
    fixture.Text("drive/VICTIM/sub/leaf.txt", "leaf");
    fixture.Text("drive/VICTIM/locked/stays.txt", "cannot go");
    fs::create_symlink(root + "/outside/dir", victim + "/linkdir");
    fs::create_symlink(root + "/outside/secret.txt", victim + "/linkfile");
    ::chmod((victim + "/ro.txt").c_str(), 0444);
    std::string command = DorvaCommand("T:");
    if (::geteuid() == 0) {
        ::chmod(root.c_str(), 0755);
        // As nobody over files root still owns, the test would show root's
        // refusals, not the locked directory's: a failed hand-over stops it.
        ASSERT_EQ(::lchown(root.c_str(), 65534, 65534), 0) << std::strerror(errno);
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            ASSERT_EQ(::lchown(e.path().c_str(), 65534, 65534), 0) << e.path() << ": " << std::strerror(errno);
        }
        command = DorvaCommandAsNobody("T:");
    }
    ::chmod((victim + "/locked").c_str(), 0555);
    const std::string outside = Digest(root + "/outside"), sibling = Digest(drive + "/VICTIMX");

    TmuxSession s;
    ASSERT_TRUE(s.Start(command, {{"DORVA_DRIVES", "T=" + drive}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ VICTIMX"));
    BarTo(s, 8);
    s.SendText("K*");
    ASSERT_TRUE(s.WaitFor("You are about to DELETE a lot of files!"));
    s.SendText("Y");
    // Over the fresh report, a box names what could not go and says why.
    ASSERT_TRUE(s.WaitFor("Not deleted: T:\\VICTIM\\LOCKED\\STAYS.TXT")) << s.Dump();
    EXPECT_NE(s.ScreenText().find("You have no permission to delete it"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.ScreenText().find("more left"), std::string::npos) << s.Dump();
    EXPECT_NE(s.ScreenText().find("- PRESS ANY KEY -"), std::string::npos) << s.Dump();
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("Not deleted:"));
    // What could go is gone; VICTIM stays with the locked directory alone.
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return RowOf(t, "LOCKED") > 0 && RowOf(t, "SUB") == 0; },
                          "the report with only LOCKED left"));
    EXPECT_EQ(Digest(victim), "locked\nlocked/stays.txt [cannot go]\n");
    EXPECT_EQ(Digest(root + "/outside"), outside);
    EXPECT_EQ(Digest(drive + "/VICTIMX"), sibling);
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    ::chmod((victim + "/locked").c_str(), 0755);
}

// While "ARE YOU SURE?" shows, T:\VICTIM\SUB is exchanged with another
// directory (outside the drive, or the sibling KEEP); Y then passes over
// what came in: every file of it stays, the very same, and the box says so.
TEST(KillEndToEnd, ADirectoryExchangedBeforeYesIsPassedOver) {
    for (const char* with : {"outside/CAN", "drive/KEEP"}) {
        FixtureDir fixture;
        const std::string root = fixture.Path(), drive = root + "/drive", sub = drive + "/VICTIM/SUB";
        fixture.Text("drive/VICTIM/SUB/f1.txt", "one");
        fixture.Text("drive/VICTIM/SUB/f2.txt", "two");
        fixture.Text("drive/VICTIM/SUB/f3.txt", "three");
        fixture.Text("drive/KEEP/kept.txt", "kept");
        fixture.Text("drive/KEEP/deep/kept2.txt", "kept two");
        fixture.Text("outside/CAN/canary.txt", "canary");
        fixture.Text("outside/CAN/deep/canary2.txt", "canary two");
        const std::string other = root + "/" + with;
        const std::string otherBefore = TreeDigest(other, true), subBefore = TreeDigest(sub, true),
                          outside = TreeDigest(root + "/outside", true);

        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + drive}}, 80, 25, ColourTerm));
        ASSERT_TRUE(s.WaitFor("└─ VICTIM"));
        BarTo(s, RowOf(s, "VICTIM") - 1);
        s.SendText("K");
        ASSERT_TRUE(s.WaitFor("About to DELETE T:\\VICTIM")) << with;
        s.SendText("*");
        ASSERT_TRUE(s.WaitFor("> > > ARE YOU SURE? < < <")) << with;
        ASSERT_EQ(::renameat2(AT_FDCWD, sub.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE), 0) << with;
        s.SendText("Y");
        // The box comes after the kill and the rescan: while the kill runs
        // its checks may hold a directory under a name of its own for a
        // moment (then it goes back), so nothing is looked at before.
        ASSERT_TRUE(s.WaitFor("Not deleted: T:\\VICTIM\\SUB")) << with << s.Dump();
        EXPECT_EQ(TreeDigest(sub, true), otherBefore) << with;
        EXPECT_EQ(TreeDigest(other, true), subBefore) << with;
        if (std::string(with) != "outside/CAN") {
            EXPECT_EQ(TreeDigest(root + "/outside", true), outside) << with;
        }
        EXPECT_NE(s.ScreenText().find("It is new since the listing"), std::string::npos) << s.Dump();
        s.SendKeys("Enter");
        ASSERT_TRUE(s.WaitUntilGone("Not deleted:")) << with;
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
    }
}

}  // namespace
