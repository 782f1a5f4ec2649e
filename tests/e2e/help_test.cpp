// F1 in a real terminal: the pages, their ends, and the screen put back.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

namespace {

TEST(HelpEndToEnd, PagesToTheLastAndEscPutsTheScreenBack) {
    FixtureDir fixture;
    for (int i = 0; i < 40; i++) fixture.Dir("DIR" + std::to_string(i));
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + fixture.Path()}}, 80, 25, ColourTerm));
    ASSERT_TRUE(s.WaitFor("├─ DIR0"));
    s.SendKeys("Down");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.CellAt(1, 8).Bg == TmuxColourOfDos(5); }, "bar on 7"));
    const std::string before = s.ScreenWithColours();

    s.SendKeys("F1");
    ASSERT_TRUE(s.WaitFor("HELP! Page 1 of 10"));
    EXPECT_NE(s.Row(5).find("░░▒▒▓▓██ Dorvarium Version 2.4 ██▓▓▒▒░░"), std::string::npos);
    EXPECT_NE(s.Row(8).find("║                  Screen #              Topics                           ║"),
              std::string::npos);
    EXPECT_NE(s.Row(21).find("NEXT: PgDn      PREV: PgUp    QUIT: Esc"), std::string::npos);
    EXPECT_TRUE(s.RowHasColours(10, 4, 76, TmuxColourOfDos(15), TmuxColourOfDos(2)));
    for (int page = 2; page <= 10; page++) {
        s.SendKeys("PgDn");
        ASSERT_TRUE(s.WaitFor("HELP! Page " + std::to_string(page) + " of 10"));
    }
    EXPECT_NE(s.ScreenText().find("Examples:     DORVA c:"), std::string::npos);
    // Past the last page it stays there: PgDn, then PgUp, is page 9.
    s.SendKeys("PgDn");
    s.SendKeys("PgUp");
    ASSERT_TRUE(s.WaitFor("HELP! Page 9 of 10"));

    // Esc: the screen under the box, colours and all, and the view does
    // not take the Esc as its own.
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("HELP! Page"));
    EXPECT_EQ(s.ScreenWithColours(), before);
    EXPECT_FALSE(s.Exited());
    s.SendKeys("Down");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.CellAt(1, 9).Bg == TmuxColourOfDos(5); }, "bar on 8"));

    // ";" is F1 too (tmux takes a bare ";" for its own separator).
    s.SendText("\\;");
    ASSERT_TRUE(s.WaitFor("HELP! Page 1 of 10"));
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("HELP! Page"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

}  // namespace
