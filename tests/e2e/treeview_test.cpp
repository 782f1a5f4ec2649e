// The report of a real directory tree in a real terminal: its lines
// exactly, in both scan modes, and the keys that move the bar.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <regex>

namespace {

const int White = 15, Magenta = 5;

std::string Leader(int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += (i % 2 == 0) ? " " : "·";
    return out;
}

std::string TreeLine(const std::string& tree, int treeChars, const std::string& here, const std::string& below,
                     const std::string& files) {
    return tree + Leader(29 - treeChars) + " │ " + here + " │ " + below + " │ " + files + " │";
}

// The tree of the report's own example: a root with 10 files of 150,000
// bytes, DOS with 60 files of 2,500,000, UTIL with 3 files of 12,000 and
// below it BIN with 5 files of 300,400.
struct ExampleTree {
    ExampleTree() {
        for (int i = 0; i < 10; i++) Fixture.File(std::string("f") + std::to_string(i), 15000);
        for (int i = 0; i < 59; i++) Fixture.File("dos/f" + std::to_string(i), 40000);
        Fixture.File("dos/last", 140000);
        for (int i = 0; i < 3; i++) Fixture.File("util/f" + std::to_string(i), 4000);
        for (int i = 0; i < 4; i++) Fixture.File("util/bin/f" + std::to_string(i), 60000);
        Fixture.File("util/bin/last", 60400);
    }
    FixtureDir Fixture;
};

// The list row (screen rows 2 to 25) the bar is on, 0 when none.
int BarRow(const TmuxSession& s) {
    for (int y = 2; y <= 25; y++) {
        TmuxCell c = s.CellAt(1, y), d = s.CellAt(80, y);
        if (c.Bg == TmuxColourOfDos(Magenta) && d.Bg == TmuxColourOfDos(Magenta)) return y - 1;
    }
    return 0;
}

std::string ExpectedDateLinePattern() {
    return "^ {19}[ 1][0-9]-[0-3][0-9]-[0-9]{2}  [ 1][0-9]:[0-5][0-9]:[0-5][02468][ap]m$";
}

void ExpectExampleReport(const TmuxSession& s) {
    EXPECT_EQ(s.Row(1), " DORVA 2.4 │ F1-Help  K-Kill  N-New Drive  P-Print  F-Find  ENTER-View  ESC-Quit");
    EXPECT_TRUE(s.RowHasColours(1, 1, 80, TmuxColourOfDos(4), TmuxColourOfDos(7)));
    EXPECT_EQ(s.Row(2), "");
    EXPECT_EQ(s.Row(3), "             DORVA 2.4  Report For Drive T:");
    EXPECT_TRUE(std::regex_match(s.Row(4), std::regex(ExpectedDateLinePattern()))) << s.Row(4);
    EXPECT_EQ(s.Row(5), "");
    EXPECT_EQ(s.Row(6), "       Tree Map               │ Size Here │  & Below  │ Files │");
    EXPECT_EQ(s.Row(7), "──────────────────────────────┼───────────┼───────────┼───────┼");
    EXPECT_EQ(s.Row(8), TreeLine("ROOT", 4, "    150 k", "  2,962 k", "   10"));
    EXPECT_EQ(s.Row(9), TreeLine("├─ DOS", 6, "  2,500 k", "    -    ", "   60"));
    EXPECT_EQ(s.Row(10), TreeLine("└─ UTIL", 7, "     12 k", "    312 k", "    3"));
    EXPECT_EQ(s.Row(11), TreeLine("   └─ BIN", 9, "    300 k", "    -    ", "    5"));
    EXPECT_TRUE(std::regex_match(s.Row(12), std::regex("^ Free on drive: [ 0-9,]{7} [kMGT]  of [ 0-9,]{7} [kMGT]$")))
        << s.Row(12);
    for (int y = 13; y <= 25; y++) EXPECT_EQ(s.Row(y), "") << y;
    // The bar on line 6 (the rule under the headings), the list white on blue.
    EXPECT_EQ(BarRow(s), 6);
    EXPECT_TRUE(s.RowHasColours(7, 1, 80, TmuxColourOfDos(White), TmuxColourOfDos(Magenta)));
    EXPECT_TRUE(s.RowHasColours(8, 1, 80, TmuxColourOfDos(White), TmuxColourOfDos(1)));
}

std::vector<std::string> ShowReport(const std::string& root, const std::string& mode) {
    TmuxSession s;
    EXPECT_TRUE(s.Start(DorvaCommand("T: " + mode), {{"DORVA_DRIVES", "T=" + root}}, 80, 25, ColourTerm));
    EXPECT_TRUE(s.WaitFor([](const TmuxSession& t) { return BarRow(t) == 6; }, "the report with its bar"));
    ExpectExampleReport(s);
    std::vector<std::string> screen = s.Screen();
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
    return screen;
}

TEST(TreeViewEndToEnd, ReportOfARealTreeInBothModes) {
    ExampleTree tree;
    std::vector<std::string> memory = ShowReport(tree.Fixture.Path(), "");
    std::vector<std::string> disk = ShowReport(tree.Fixture.Path(), "/D");
    ASSERT_EQ(memory.size(), disk.size());
    for (size_t y = 0; y < memory.size(); y++) {
        if (y == 3 || y == 11) continue;  // the clock and the free space may move between the runs
        EXPECT_EQ(memory[y], disk[y]) << "row " << y + 1;
    }
}

// The line of the long report that a screen row shows, as a short mark.
std::string Mark(int line) {
    if (line == 7) return "ROOT";
    if (line >= 8 && line <= 107) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "D%03d", line - 8);
        return buf;
    }
    if (line == 108) return "Free on drive";
    if (line == 6) return "──┼──";
    if (line == 5) return "Tree Map";
    if (line == 2) return "Report For Drive";
    return "";
}

TEST(TreeViewEndToEnd, KeysMoveTheBarAndScrollTheList) {
    FixtureDir fixture;
    fixture.File("one", 1);
    for (int i = 0; i < 100; i++) {
        char name[8];
        std::snprintf(name, sizeof name, "D%03d", i);
        fixture.Dir(name);
    }
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return BarRow(t) == 6; }, "the report"));

    struct Step {
        const char* Keys;  // tmux key names, or text when Typed
        bool Typed;
        int TopLine, BarLine;
    };
    const Step steps[] = {
        {"Down", false, 1, 7},    {"Up", false, 1, 6},       {"h", true, 1, 5},       {"p", true, 1, 5},
        {"PgDn", false, 5, 28},   {"q", true, 28, 51},       {"PgUp", false, 28, 28}, {"i", true, 5, 5},
        {"End", false, 85, 107},  {"Home", false, 1, 1},     {"o", true, 85, 107},    {"Down", false, 85, 107},
        {"g", true, 1, 1},        {"Up", false, 1, 1},       {"P", true, 1, 1},       {"Down", false, 1, 2},
    };
    for (const Step& step : steps) {
        if (step.Typed) {
            s.SendText(step.Keys);
        } else {
            s.SendKeys(step.Keys);
        }
        if (step.Typed && (std::string(step.Keys) == "p" || std::string(step.Keys) == "P")) {
            // P opens the print dialog; Esc leaves it without printing.
            ASSERT_TRUE(s.WaitFor("--- Ready To Print ---"));
            s.SendKeys("Escape");
            ASSERT_TRUE(s.WaitUntilGone("--- Ready To Print ---"));
        }
        int bar = step.BarLine - step.TopLine + 1;
        bool ok = s.WaitFor(
            [&](const TmuxSession& t) {
                return BarRow(t) == bar && (Mark(step.TopLine).empty() || t.Row(2).find(Mark(step.TopLine)) != std::string::npos) &&
                       (Mark(step.BarLine).empty() || t.Row(bar + 1).find(Mark(step.BarLine)) != std::string::npos);
            },
            std::string("after ") + step.Keys);
        ASSERT_TRUE(ok) << step.Keys;
        if (step.TopLine == 85) {
            // At the end the last line is on the last row, the bar on the one above.
            EXPECT_NE(s.Row(25).find("Free on drive"), std::string::npos);
            EXPECT_EQ(bar, 23);
        }
    }
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

}  // namespace

namespace {

TEST(TreeViewEndToEnd, NewDriveReadsAnotherDriveAndEscKeepsTheOld) {
    FixtureDir fixture;
    fixture.Dir("t/ALPHA");
    fixture.Dir("u/BETA/GAMMA");
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"),
                        {{"DORVA_DRIVES", "T=" + fixture.Path() + "/t;U=" + fixture.Path() + "/u"}}, 80, 25,
                        ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ ALPHA"));
    s.SendKeys("Down Down");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return BarRow(t) == 8; }, "the bar on ALPHA"));
    // N, then Esc in the drive list: the same report, the bar where it was.
    s.SendText("n");
    ASSERT_TRUE(s.WaitFor("Type the Letter of, or Press ENTER on the Drive to Use"));
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("Type the Letter of"));
    EXPECT_NE(s.ScreenText().find("Report For Drive T:"), std::string::npos);
    EXPECT_TRUE(s.WaitFor([](const TmuxSession& t) { return BarRow(t) == 8; }, "the bar kept"));
    // N, then U: the new drive is read and the bar starts on line 6 again.
    s.SendText("N");
    ASSERT_TRUE(s.WaitFor("Type the Letter of"));
    s.SendText("u");
    ASSERT_TRUE(s.WaitFor("Report For Drive U:"));
    ASSERT_TRUE(s.WaitFor("   └─ GAMMA"));
    EXPECT_EQ(s.ScreenText().find("ALPHA"), std::string::npos);
    EXPECT_TRUE(s.WaitFor([](const TmuxSession& t) { return BarRow(t) == 6; }, "the bar on line 6"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace

namespace {

// Without colours the laptop set is used and shown as normal, bold and
// reverse: the bar stands out in reverse.
TEST(TreeViewEndToEnd, WithoutColoursTheBarIsReverse) {
    ExampleTree tree;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + tree.Fixture.Path()}, {"NO_COLOR", "1"}}, 80, 25,
                        ColourTerm));
    ASSERT_TRUE(s.WaitFor("└─ BIN"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.CellAt(1, 7).Reverse; }, "the bar in reverse"));
    for (int x = 1; x <= 40; x++) {
        EXPECT_TRUE(s.CellAt(x, 7).Reverse) << x;
        EXPECT_FALSE(s.CellAt(x, 8).Reverse) << x;
        EXPECT_EQ(s.CellAt(x, 8).Fg, -1) << x;  // no colour anywhere
    }
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace

namespace {

TEST(TreeViewEndToEnd, ASmallTerminalGetsANoticeAndTheScreenComesBackWhenLarger) {
    ExampleTree tree;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + tree.Fixture.Path()}}, 70, 20));
    ASSERT_TRUE(s.WaitFor("Please enlarge the terminal to at least 80 x 25 (now 70 x 20)"));
    // The program goes on meanwhile: keys still reach the view.
    s.SendKeys("Down");
    ASSERT_TRUE(s.Resize(90, 30));
    ASSERT_TRUE(s.WaitFor("└─ UTIL"));
    EXPECT_EQ(s.ScreenText().find("Please enlarge"), std::string::npos);
    EXPECT_EQ(s.Row(8).substr(0, 4), "ROOT");
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

}  // namespace
