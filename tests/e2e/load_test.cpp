// "-f FILE": a saved scan shown as a drive, from a file or through a pipe
// with the keys from the terminal; a file refused before the screen opens.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

namespace {

TEST(LoadEndToEnd, APipeFromAnExportShowsTheTreeAndTakesKeysFromTheTerminal) {
    FixtureDir fixture;
    fixture.File("tree/Documents/letter.txt", 2500);
    fixture.File("tree/src/main.c", 300);
    const std::string tree = fixture.Path() + "/tree";
    const std::string drives = "DORVA_DRIVES=C=" + fixture.Path() + " ";
    TmuxSession s;
    ASSERT_TRUE(s.Start(drives + DorvaCommand("-o - " + tree) + " | " + drives + DorvaCommand("-f -")));
    ASSERT_TRUE(s.WaitFor("Report For Drive D:"));
    ASSERT_TRUE(s.WaitFor("└─ SRC"));
    ASSERT_TRUE(s.WaitFor("Free on drive:"));
    EXPECT_NE(s.ScreenText().find("├─ DOCUME~1"), std::string::npos) << s.Dump();
    // Keys reach it: the bar down (from the line above ROOT) to DOCUME~1 and its file list.
    s.SendKeys("Down Down Enter");
    ASSERT_TRUE(s.WaitFor("LETTER   TXT"));
    EXPECT_TRUE(s.WaitFor("2,500"));
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitUntilGone("LETTER   TXT"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
}

TEST(LoadEndToEnd, ARefusedFileIsNamedOnStandardErrorAndTheScreenNeverOpens) {
    FixtureDir fixture;
    const std::string bad = fixture.Text("bad.json", "[1,2,{},[{\"name\":\"/t\"},{\"name\":\"../up\"}]]");
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("-f " + bad) + "; echo \"exit=$?\"; sleep 30"));
    ASSERT_TRUE(s.WaitFor("exit=1"));
    EXPECT_NE(s.ScreenText().find("DORVA: " + bad + ": byte 23: a name holding \"/\""), std::string::npos) << s.Dump();
    EXPECT_FALSE(s.AlternateScreenOn());
    EXPECT_EQ(s.ScreenText().find("Dorvarium"), std::string::npos) << s.Dump();
}

}  // namespace
