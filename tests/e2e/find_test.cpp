// "F" in a real terminal: the bar goes to the line found, and the keys
// that close the boxes are not seen again by the view.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

const int BarColour = 5;  // magenta in the standard colours

// The list row (1..24) whose whole width has the bar's colour, 0 for none.
int ListRowOfBar(const TmuxSession& s) {
    for (int y = 2; y <= 25; y++) {
        if (s.RowHasColours(y, 1, 80, TmuxColourOfDos(15), TmuxColourOfDos(BarColour))) return y - 1;
    }
    return 0;
}

std::string Dir(int i) {
    char name[8];
    std::snprintf(name, sizeof name, "D%03d", i);
    return name;
}

// The bar on list row `bar` over the line of `barText`, and list row 1
// showing `topText`.
bool Shows(const TmuxSession& s, int bar, const std::string& barText, const std::string& topText) {
    return ListRowOfBar(s) == bar && s.Row(bar + 1).find(barText) != std::string::npos &&
           s.Row(2).find(topText) != std::string::npos;
}

// F, the text typed (it shows in capitals in the box), then the key that
// ends the input.
bool Find(TmuxSession& s, const std::string& text, const std::string& endKey = "Enter") {
    s.SendText("f");
    if (!s.WaitFor("- Enter Directory To Find -")) return false;
    EXPECT_NE(s.ScreenText().find("on the found directory"), std::string::npos);
    s.SendText(text);
    std::string shown;
    for (char c : text) shown += (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    if (!s.WaitFor(shown + "∙∙∙")) return false;
    s.SendKeys(endKey);
    return true;
}

TEST(FindEndToEnd, TheBarGoesToTheLineFoundAndBoxesLeaveTheViewAlone) {
    // Lines 8 to 107 are D000 to D099.
    FixtureDir fixture;
    for (int i = 0; i < 100; i++) fixture.Dir(Dir(i));
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return ListRowOfBar(t) == 6; }, "the report"));

    // A line below the screen comes to row 24; the typed text shows in capitals.
    ASSERT_TRUE(Find(s, "d050"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return Shows(t, 24, "D050", "D027"); }, "D050 on row 24"));

    // Found nowhere: the box says so; the key that closes it (q, which is
    // also PgDn) does not reach the view.
    ASSERT_TRUE(Find(s, "zz"));
    ASSERT_TRUE(s.WaitFor("Sorry, could not find \"ZZ\""));
    EXPECT_NE(s.ScreenText().find("- PRESS ANY KEY -"), std::string::npos);
    s.SendText("q");
    ASSERT_TRUE(s.WaitUntilGone("Sorry, could not find"));
    EXPECT_TRUE(Shows(s, 24, "D050", "D027")) << s.Dump();

    // Esc in the box changes nothing and does not end the program.
    ASSERT_TRUE(Find(s, "d0", "Escape"));
    ASSERT_TRUE(s.WaitUntilGone("- Enter Directory To Find -"));
    EXPECT_TRUE(Shows(s, 24, "D050", "D027")) << s.Dump();

    // A line above the screen comes to row 1; a line on the screen is
    // reached without scrolling.
    ASSERT_TRUE(Find(s, "d001"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return Shows(t, 1, "D001", "D001"); }, "D001 on row 1"));
    ASSERT_TRUE(Find(s, "d010"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return Shows(t, 10, "D010", "D001"); }, "D010 on row 10"));

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

// A Linux user types the name the host gives: the bar goes to the line of
// the directory whose host name holds it, case-blind, and row 26 and the
// title of a taller terminal show that name; a text in no line and no host
// name is still not found.
TEST(FindEndToEnd, AHostNameFindsTheDirectoryTheReportShowsIn83) {
    FixtureDir fixture;
    fixture.Dir("Documents");
    fixture.Dir("Downloads");
    fixture.Dir("music");
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 30, ColourTerm));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return ListRowOfBar(t) == 6; }, "the report"));
    ASSERT_NE(s.ScreenText().find("DOWNLO~1"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.ScreenText().find("Downloads"), std::string::npos) << s.Dump();

    ASSERT_TRUE(Find(s, "downloads"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(ListRowOfBar(t) + 1).find("DOWNLO~1") != std::string::npos; },
                          "the bar on DOWNLO~1"));
    EXPECT_EQ(s.ScreenText().find("Sorry, could not find"), std::string::npos) << s.Dump();
    ASSERT_TRUE(s.WaitFor(fixture.Path() + "/Downloads"));
    EXPECT_EQ(s.Row(26), fixture.Path() + "/Downloads");

    ASSERT_TRUE(Find(s, "cuments"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(ListRowOfBar(t) + 1).find("DOCUME~1") != std::string::npos; },
                          "the bar on DOCUME~1"));

    ASSERT_TRUE(Find(s, "videos"));
    ASSERT_TRUE(s.WaitFor("Sorry, could not find \"VIDEOS\""));
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("Sorry, could not find"));
    EXPECT_NE(s.Row(ListRowOfBar(s) + 1).find("DOCUME~1"), std::string::npos) << s.Dump();

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
