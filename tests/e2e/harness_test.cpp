// The tmux harness checked on small shell commands, so a fault in it is
// not taken for a fault of the program.
#include "e2e/tmux_harness.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

// Feeds the parser a fixed string, so no tmux runs. The capture holds three lines but four rows of
// six cells are asked for, so the padding of short rows and of a wholly absent row are both
// exercised.
TEST(TmuxParse, SgrStateCarriesAcrossRowsAndShortRowsArePadded) {
    // One sequence may carry several settings: 1;38;5;130;48;5;19 is bold, then palette colour 130
    // for the text, then 19 behind it. The 7 before C is never reset on its row, so D on the next
    // row must inherit it.
    std::string capture =
        "\x1b[31mA\x1b[1;38;5;130;48;5;19mB\x1b[0m\x1b[7mC\n"
        "D\x1b[0m\x1b[92;104mE\x1b[39;49m\x1b[38:2:1:2:3mF\n"
        "\xe2\x95\x94\xe2\x95\x90X\n";
    auto cells = ParseTmuxCapture(capture, 6, 4);
    ASSERT_EQ(cells.size(), 4u);
    for (const auto& row : cells) EXPECT_EQ(row.size(), 6u);
    EXPECT_EQ(cells[0][0].Fg, 1);
    EXPECT_EQ(cells[0][0].Bg, -1);
    EXPECT_FALSE(cells[0][0].Bold);
    EXPECT_EQ(cells[0][1].Fg, 130);
    EXPECT_EQ(cells[0][1].Bg, 19);
    EXPECT_TRUE(cells[0][1].Bold);
    EXPECT_TRUE(cells[0][2].Reverse);
    EXPECT_EQ(cells[0][2].Fg, -1);
    EXPECT_TRUE(cells[1][0].Reverse);  // still in force on the next row
    EXPECT_EQ(cells[1][0].Glyph, "D");
    // The bright codes map to palette 8 to 15: 92 gives 92 - 90 + 8 = 10, and 104 gives 104 - 100
    // + 8 = 12.
    EXPECT_EQ(cells[1][1].Fg, 10);
    EXPECT_EQ(cells[1][1].Bg, 12);
    EXPECT_FALSE(cells[1][1].Reverse);
    // The colon form of a direct colour must be read like the semicolon form. The 39;49 before it
    // put both colours back to the default, so the background is -1 here.
    EXPECT_EQ(cells[1][2].Fg, TmuxRgb(1, 2, 3));
    EXPECT_EQ(cells[1][2].Bg, -1);
    EXPECT_EQ(cells[2][0].Glyph, "\xe2\x95\x94");  // one cell per character
    EXPECT_EQ(cells[2][2].Glyph, "X");
    EXPECT_EQ(cells[2][3].Glyph, " ");
    EXPECT_EQ(cells[3][0].Glyph, " ");
}

TEST(TmuxSession, ReadsTextExitCodeAndTheTerminalsModes) {
    TmuxSession s;
    // The doubled backslashes leave the escapes for the shell's printf, which turns the octal
    // bytes into one box character.
    ASSERT_TRUE(s.Start("printf 'hello\\n  world \\342\\225\\224\\n'; exit 3"));
    ASSERT_TRUE(s.WaitFor("world"));
    EXPECT_EQ(s.Row(1), "hello");
    EXPECT_EQ(s.Row(2), "  world \xe2\x95\x94");
    EXPECT_EQ(s.Screen().size(), 25u);
    EXPECT_EQ(s.WaitExit(), 3);
    EXPECT_TRUE(s.TerminalRestored());
    EXPECT_NE(s.SttyAfter().find("icanon"), std::string::npos);
}

TEST(TmuxSession, NoticesATerminalLeftInRawMode) {
    TmuxSession s;
    // The command itself succeeds with 0, so the changed terminal modes alone must make the check
    // fail.
    ASSERT_TRUE(s.Start("stty -echo -icanon"));
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_FALSE(s.TerminalRestored());
}

TEST(TmuxSession, ReadsColoursPerCell) {
    TmuxSession s;
    ASSERT_TRUE(s.Start(
        "printf '\\033[31mR\\033[0m\\033[1;38;5;130;48;5;19mBB\\033[0m\\033[7mV\\033[0m\\033[92;104mL\\033[0m.\\n'; "
        "sleep 30"));
    ASSERT_TRUE(s.WaitFor("RBBVL."));
    TmuxCell red = s.CellAt(1, 1);
    EXPECT_EQ(red.Glyph, "R");
    EXPECT_EQ(red.Fg, 1);
    EXPECT_EQ(red.Bg, -1);
    EXPECT_TRUE(s.RowHasColours(1, 2, 3, 130, 19));
    // Column 1 holds the red R, so one cell that differs must fail the whole range.
    EXPECT_FALSE(s.RowHasColours(1, 1, 3, 130, 19));
    EXPECT_TRUE(s.CellAt(2, 1).Bold);
    EXPECT_TRUE(s.CellAt(4, 1).Reverse);
    EXPECT_EQ(s.CellAt(5, 1).Fg, 10);
    EXPECT_EQ(s.CellAt(5, 1).Bg, 12);
    EXPECT_EQ(s.CellAt(6, 1).Fg, -1);
    EXPECT_FALSE(s.CellAt(6, 1).Reverse);
    EXPECT_EQ(TmuxColourOfDos(6), 130);
}

TEST(TmuxSession, KeysAndTextReachTheCommand) {
    TmuxSession s;
    // The first read takes a whole line in the normal mode. Raw mode then lets dd take a key
    // without Enter, and dd ends after the four bytes that Home sends: ESC [ 1 ~.
    ASSERT_TRUE(s.Start("read line; echo \"got [$line]\"; stty raw -echo; dd bs=1 count=4 2>/dev/null | od -An -tx1"));
    s.SendText("abc \xc3\xa9");
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("got [abc \xc3\xa9]"));
    s.SendKeys("Home");
    EXPECT_TRUE(s.WaitFor("1b 5b 31 7e"));
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TmuxSession, EnvironmentTermAndWorkDirAreThoseGiven) {
    TmuxSession s;
    s.WorkDir = "/usr";
    // The space and the quote in FOO break the command if the value is passed on unquoted. The
    // NO_COLOR expansion prints "unset" only if the variable does not exist, not if it is empty.
    ASSERT_TRUE(s.Start("echo \"[$TERM|$LANG|$FOO|$(pwd)|${NO_COLOR-unset}]\"", {{"FOO", "a b'c"}}, 80, 25, "xterm"));
    EXPECT_TRUE(s.WaitFor("[xterm|C.UTF-8|a b'c|/usr|unset]"));
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(TmuxSession, SignalsReachTheCommandAndShowInTheExitCode) {
    TmuxSession s;
    ASSERT_TRUE(s.Start("printf '\\033[5;10H'; sleep 30"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.CursorY() == 5; }, "the cursor on row 5"));
    EXPECT_EQ(s.CursorX(), 10);
    EXPECT_TRUE(s.CursorVisible());
    ASSERT_TRUE(s.Signal(SIGTERM));
    EXPECT_EQ(s.WaitExit(), 128 + SIGTERM);
}

TEST(TmuxSession, ResizeReachesTheCommand) {
    TmuxSession s;
    // stty prints rows before columns while Resize takes columns first, so Resize(100, 30) shows
    // as [30 100]. The carriage return keeps the output on one line.
    ASSERT_TRUE(s.Start("while :; do printf '\\r[%s]   ' \"$(stty size)\"; sleep 0.05; done"));
    ASSERT_TRUE(s.WaitFor("[25 80]"));
    ASSERT_TRUE(s.Resize(100, 30));
    EXPECT_TRUE(s.WaitFor("[30 100]"));
    EXPECT_EQ(s.Screen().size(), 30u);
}

TEST(TmuxSession, SessionsSideBySideKeepToThemselves) {
    TmuxSession a, b;
    ASSERT_TRUE(a.Start("echo first-session; sleep 30"));
    ASSERT_TRUE(b.Start("echo second-session; sleep 30"));
    ASSERT_TRUE(a.WaitFor("first-session"));
    ASSERT_TRUE(b.WaitFor("second-session"));
    EXPECT_EQ(a.ScreenText().find("second"), std::string::npos);
    EXPECT_EQ(b.ScreenText().find("first"), std::string::npos);
    EXPECT_NE(a.TempDir(), b.TempDir());
}

TEST(TmuxSession, WaitThatNeverEndsFailsWithTheScreen) {
    TmuxSession s;
    ASSERT_TRUE(s.Start("echo visible-text; sleep 30"));
    ASSERT_TRUE(s.WaitFor("visible-text"));
    testing::TestPartResultArray failures;
    {
        // Catches the failure that WaitFor records, which would otherwise fail this test. The
        // inner scope must close before the checks below, or their own failures would be caught
        // too.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        EXPECT_FALSE(s.WaitFor("absent-text", 200));
    }
    ASSERT_EQ(failures.size(), 1);
    std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find("absent-text"), std::string::npos);
    EXPECT_NE(message.find(" 1|visible-text"), std::string::npos);
}

}  // namespace
