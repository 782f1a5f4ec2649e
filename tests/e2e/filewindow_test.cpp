// The file window in a real terminal: Enter on a tree line lists the
// directory, Enter on a file shows it, K deletes a read-only file, and
// closing the window rescans the drive.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const int Magenta = 5, White = 15;

// The list row (1 to 20) the bar is on, 0 when none.
int ListBar(const TmuxSession& s) {
    for (int n = 1; n <= 20; n++) {
        TmuxCell a = s.CellAt(21, n + 3), b = s.CellAt(77, n + 3);
        if (a.Bg == TmuxColourOfDos(Magenta) && b.Bg == TmuxColourOfDos(Magenta) && a.Fg == TmuxColourOfDos(White)) {
            return n;
        }
    }
    return 0;
}

// The inside of the window (columns 21 to 77) on screen row y.
std::string Inside(const TmuxSession& s, int y) {
    std::string row = s.Row(y);
    // The row is UTF-8; the window starts after 20 screen columns and its frame.
    size_t at = 0;
    for (int col = 1; col <= 20 && at < row.size(); col++) {
        do at++;
        while (at < row.size() && (static_cast<unsigned char>(row[at]) & 0xC0) == 0x80);
    }
    std::string inside = at < row.size() ? row.substr(at) : "";
    size_t frame = inside.rfind("║");
    if (frame != std::string::npos) inside = inside.substr(0, frame);
    return inside.substr(0, inside.find_last_not_of(' ') + 1);
}

TEST(FileWindowEndToEnd, ListViewDeleteAndRescan) {
    FixtureDir fixture;
    const std::string dos = fixture.Dir("DOS");
    fixture.Dir("DOS/BIN");
    fixture.Text("DOS/README.TXT", "First line\r\nSecond line\r\n\tTabbed\x01\r\n");
    fixture.Text("DOS/.config", "hidden");
    fixture.Text("DOS/ro.txt", std::string(20000, 'r'));
    fixture.Text("DOS/Long Name.txt", "aliased");
    ::chmod((dos + "/ro.txt").c_str(), 0444);

    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ DOS"));
    ASSERT_TRUE(s.WaitFor("│     4 │"));
    s.SendKeys("Down Down");  // from line 6 to \DOS on line 8
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("4 Files, 1 Directory"));

    EXPECT_EQ(Inside(s, 2), "                  4 Files, 1 Directory");
    EXPECT_EQ(Inside(s, 3), "                         T:\\DOS");
    const std::regex date(" [ 1][0-9]-[0-3][0-9]-[0-9]{2}  [ 1][0-9]:[0-5][0-9]:[0-5][0-9][ap]m  ");
    const struct {
        const char* Start;
        const char* End;
    } rows[] = {
        {"    BIN           << DIR >>", "∙∙∙∙"},
        {"    CONFIG~1              6", "AH∙∙"},
        {"    LONGNA~1 TXT          7", "A∙∙∙"},
        {"    README   TXT         35", "A∙∙∙"},
        {"    RO       TXT     20,000", "A∙∙R"},
    };
    for (int n = 1; n <= 5; n++) {
        std::string row = Inside(s, n + 3);
        EXPECT_EQ(row.rfind(rows[n - 1].Start, 0), 0u) << row;
        EXPECT_TRUE(std::regex_search(row, date)) << row;
        EXPECT_EQ(row.substr(row.size() - std::string(rows[n - 1].End).size()), rows[n - 1].End) << row;
    }
    EXPECT_EQ(Inside(s, 9), "");
    EXPECT_EQ(s.Row(25), "                                   ESC - Exit     K - Delete");
    EXPECT_TRUE(s.RowHasColours(25, 20, 78, TmuxColourOfDos(0), TmuxColourOfDos(3)));
    EXPECT_EQ(ListBar(s), 1);

    // Enter on README.TXT: its first screenful, a tab and byte 1 as glyphs.
    s.SendKeys("Down Down Down Enter");
    ASSERT_TRUE(s.WaitFor("ESC - Exit File View"));
    EXPECT_EQ(s.Row(2), " ║First line                                                                 ║");
    EXPECT_EQ(s.Row(3), " ║Second line                                                                ║");
    EXPECT_EQ(s.Row(4), " ║○Tabbed☺                                                                   ║");
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("ESC - Exit File View"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return ListBar(t) == 4; }, "the bar back on README.TXT"));

    // K on the read-only RO.TXT, "*", Y: it goes, the list is read again.
    s.SendKeys("Down");
    s.SendText("K");
    ASSERT_TRUE(s.WaitFor("About to DELETE the file"));
    EXPECT_NE(s.ScreenText().find("T:\\DOS\\RO.TXT"), std::string::npos);
    s.SendText("*");
    ASSERT_TRUE(s.WaitFor("> > > ARE YOU SURE? < < <"));
    s.SendText("y");
    ASSERT_TRUE(s.WaitFor("3 Files, 1 Directory"));
    EXPECT_FALSE(fs::exists(dos + "/ro.txt"));
    EXPECT_EQ(ListBar(s), 1);
    EXPECT_EQ(s.ScreenText().find("RO       TXT"), std::string::npos);

    // Closing rescans: \DOS has three files now.
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitFor("│     3 │"));
    EXPECT_NE(s.ScreenText().find("Report For Drive T:"), std::string::npos);
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

TEST(FileWindowEndToEnd, TheRootListAndTheDirectoryRefusal) {
    FixtureDir fixture;
    fixture.File("SUB/inner.txt", 3);
    fixture.File("TOP.TXT", 12);
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ SUB"));
    // Enter on line 6 (a report line) lists the root.
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("1 File, 1 Directory"));
    EXPECT_EQ(Inside(s, 3), "                           T:\\");
    // Left arrow on the directory asks to delete it: refused.
    s.SendKeys("Left");
    ASSERT_TRUE(s.WaitFor("directory from the file view window."));
    EXPECT_NE(s.ScreenText().find("Sorry, but you cannot \"KILL\" a"), std::string::npos);
    s.SendKeys("Space");
    ASSERT_TRUE(s.WaitUntilGone("directory from the file view window."));
    EXPECT_TRUE(fs::exists(fixture.Path() + "/SUB/inner.txt"));
    // Esc without a deletion: no rescan, the report as it was.
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("1 File, 1 Directory"));
    EXPECT_NE(s.ScreenText().find("└─ SUB"), std::string::npos);
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

// A file in a directory the user may not write: K, "*", Y gives a box that
// names the file and says why, and the file stays.
TEST(FileWindowEndToEnd, ADeleteThatFailsNamesTheFileAndWhy) {
    FixtureDir fixture;
    const std::string root = fixture.Path(), locked = root + "/LOCKED";
    fixture.Text("LOCKED/stays.txt", "cannot go");
    std::string command = DorvaCommand("T:");
    if (::geteuid() == 0) {
        ::chmod(root.c_str(), 0755);
        if (::lchown(root.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the fixture to nobody";
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            if (::lchown(e.path().c_str(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give the fixture to nobody";
        }
        command = DorvaCommandAsNobody("T:");
    }
    ::chmod(locked.c_str(), 0555);

    TmuxSession s;
    ASSERT_TRUE(s.Start(command, {{"DORVA_DRIVES", "T=" + root}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ LOCKED"));
    s.SendKeys("Down Down");  // from line 6 to \LOCKED on line 8
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("T:\\LOCKED")) << s.Dump();
    ASSERT_TRUE(s.WaitFor("STAYS    TXT")) << s.Dump();
    s.SendText("K");
    ASSERT_TRUE(s.WaitFor("About to DELETE the file"));
    s.SendText("*");
    ASSERT_TRUE(s.WaitFor("> > > ARE YOU SURE? < < <"));
    s.SendText("Y");
    ASSERT_TRUE(s.WaitFor("Not deleted: T:\\LOCKED\\STAYS.TXT")) << s.Dump();
    EXPECT_NE(s.ScreenText().find("You have no permission to delete it"), std::string::npos) << s.Dump();
    EXPECT_NE(s.ScreenText().find("- PRESS ANY KEY -"), std::string::npos) << s.Dump();
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("Not deleted:"));
    EXPECT_TRUE(fs::exists(locked + "/stays.txt"));
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitFor("Report For Drive T:"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    ::chmod(locked.c_str(), 0755);
}

}  // namespace
