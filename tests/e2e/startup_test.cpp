// The program from start to end in a real terminal: the title box, the
// drive list, the floppy prompt, the closing lines, and every way it can
// refuse to start.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

// A: removable, C: a fixed drive, E: a directory inside C.
struct ThreeDrives {
    // Each entry of the map is letter=path, split by semicolons, with ":removable" as a suffix on
    // A:. E: points inside C:, which is why the list names it as mapped from C:\WORK.
    ThreeDrives() {
        Fixture.Dir("floppy");
        Fixture.Dir("c/WORK");
        Fixture.File("c/WORK/notes.txt", 10);
        Env["DORVA_DRIVES"] = "A=" + Fixture.Path() + "/floppy:removable;C=" + Fixture.Path() + "/c;E=" +
                              Fixture.Path() + "/c/WORK";
    }
    // The tests declare this before their session, so it is destroyed after the session has killed
    // its server.
    FixtureDir Fixture;
    std::map<std::string, std::string> Env;
};

// DOS numbers, not the terminal's: they go through TmuxColourOfDos before a comparison, as brown
// is 6 here but 3 in the ANSI palette.
const int Black = 0, Grey = 7, Yellow = 14, Brown = 6;

// The line characters take several bytes in UTF-8, so the fill constructor of std::string cannot
// repeat them.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// A row of a box from column x1 to x2: the frame and the inside as given
// (padded with blanks), as tmux shows it.
std::string BoxRow(int x1, int x2, const std::string& inside) {
    // size() counts bytes, so `inside` must be plain ASCII and at most x2 - x1 - 1 long. A longer
    // text wraps the unsigned count round and the string constructor throws.
    return std::string(x1 - 1, ' ') + "║" + inside + std::string(x2 - x1 - 1 - inside.size(), ' ') + "║";
}
std::string BoxTop(int x1, int x2) { return std::string(x1 - 1, ' ') + "╔" + Repeat("═", x2 - x1 - 1) + "╗"; }
// Pads on the left only; BoxRow fills the right. An odd blank goes right: 54 characters in 69
// columns get (69 - 54) / 2 = 7 before and 8 after.
std::string Centred(const std::string& text, int width) { return std::string((width - text.size()) / 2, ' ') + text; }

TEST(StartupEndToEnd, DriveListThenEscEndsWithTheClosingLines) {
    ThreeDrives drives;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand(""), drives.Env, 80, 25, ColourTerm));
    // The row checks below read the screen once without polling, so wait for the last entry of the
    // list first.
    ASSERT_TRUE(s.WaitFor("E: Hard Drive Mapped From: C:\\WORK"));
    // The title box, in its yellow on brown.
    EXPECT_EQ(s.Row(3), BoxTop(10, 70));
    EXPECT_EQ(s.Row(5), BoxRow(10, 70, Centred("Dorvarium (DORVA)     Version 2.4", 59)));
    EXPECT_TRUE(s.RowHasColours(5, 10, 70, TmuxColourOfDos(Yellow), TmuxColourOfDos(Brown)));
    // The list: the bar (grey on black, the inverse of the box) on the third entry.
    EXPECT_EQ(s.Row(17), BoxTop(5, 75));
    EXPECT_EQ(s.Row(18), BoxRow(5, 75, Centred("Type the Letter of, or Press ENTER on the Drive to Use", 69)));
    EXPECT_EQ(s.Row(20), BoxRow(5, 75, "    A: Floppy Drive "));
    EXPECT_EQ(s.Row(21), BoxRow(5, 75, "    C: Hard Drive "));
    EXPECT_EQ(s.Row(22), BoxRow(5, 75, "    E: Hard Drive Mapped From: C:\\WORK"));
    // The inside starts at column 6 and has four blanks, so column 9 is the blank just before the
    // letter. Row 21 is checked next to show that the bar covers one entry only.
    EXPECT_TRUE(s.RowHasColours(22, 9, 70, TmuxColourOfDos(Grey), TmuxColourOfDos(Black)));
    EXPECT_TRUE(s.RowHasColours(21, 9, 70, TmuxColourOfDos(Black), TmuxColourOfDos(Grey)));

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    // Only meaningful after WaitExit, since the settings to compare are taken when the command
    // ends.
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
    // The closing lines stay on the normal screen; nothing of the boxes is left.
    std::string screen = s.ScreenText();
    // The line feeds on both sides demand a row of its own. The title box has five blanks before
    // "Version", this line three, so the box cannot match by mistake.
    EXPECT_NE(screen.find("\nDorvarium (DORVA)   Version 2.4\n"), std::string::npos) << s.Dump();
    EXPECT_EQ(screen.find("╔"), std::string::npos) << s.Dump();
}

TEST(StartupEndToEnd, TypingTheRemovableDriveAsksForAFloppy) {
    ThreeDrives drives;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand(""), drives.Env));
    ASSERT_TRUE(s.WaitFor("E: Hard Drive Mapped From"));
    // A lower-case letter picks the drive at once, with no Enter.
    s.SendText("a");
    ASSERT_TRUE(s.WaitFor("Please Insert A Floppy The Drive"));
    EXPECT_NE(s.ScreenText().find("-- Press Any Key --"), std::string::npos);
    // Any key goes on to the scan of A: and the report.
    s.SendKeys("Space");
    ASSERT_TRUE(s.WaitFor("Report For Drive A:"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

// Starts with the quote that closes the argument: the expected output is the prefix, the bad
// argument and this tail, compared as a whole, so every blank counts.
const char* const UsageTail =
    "\"\n"
    "\n"
    "Available options:\n"
    "     x:      Where x is a valid drive\n"
    "     /LCD    Use laptop colors\n"
    "     /M      Read buffer to memory  (default)\n"
    "     /D      Read buffer to disk\n"
    "\n"
    "DORVA will run interactively with default values if no options are given.\n";

TEST(StartupEndToEnd, InvalidArgumentsGiveTheUsageTextEvenWhenRedirected) {
    ThreeDrives drives;
    for (const char* bad : {"Q:", "/MD", "1:", "-", "-LCDX", "C:\\"}) {
        // The bad argument stands between two valid ones, so a single bad one must refuse the
        // whole command line.
        PlainRun run = RunWithoutTerminal({"/D", bad, "C:"}, drives.Env);
        EXPECT_EQ(run.ExitCode, 1) << bad;
        EXPECT_EQ(run.Out, std::string("DORVA: - Invalid Option \"") + bad + UsageTail) << bad;
        EXPECT_EQ(run.Err, "") << bad;
    }
}

// A path a Linux user typed is named with the host's reason on standard
// error, before anything is drawn; the --help lines stay --help's own.
TEST(StartupEndToEnd, AHostPathThatIsNoDirectoryIsNamedOnStandardError) {
    ThreeDrives drives;
    const std::string file = drives.Fixture.Path() + "/c/WORK/notes.txt";
    // Arguments that start with /, ./ or ~ are reported as host paths, while "C:\" in the test
    // above still gets the usage text.
    const struct {
        std::string Argument;
        std::string Err;
    } cases[] = {
        {"/no/such/dir", "dorva: /no/such/dir: No such file or directory\n"},
        {file, "dorva: " + file + ": Not a directory\n"},
        {"./no-such-dir", "dorva: ./no-such-dir: No such file or directory\n"},
        {"~no-such-user", "dorva: ~no-such-user: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        PlainRun run = RunWithoutTerminal({"/D", c.Argument, "C:"}, drives.Env);
        EXPECT_EQ(run.ExitCode, 1) << c.Argument;
        EXPECT_EQ(run.Err, c.Err) << c.Argument;
        EXPECT_EQ(run.Out, "") << c.Argument;
    }
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("/no/such/dir"), drives.Env));
    EXPECT_EQ(s.WaitExit(), 1);
    // The message sits on the first row with an empty one below, so neither a box nor the usage
    // text came with it.
    EXPECT_EQ(s.Row(1), "dorva: /no/such/dir: No such file or directory");
    EXPECT_EQ(s.Row(2), "");
    EXPECT_TRUE(s.TerminalRestored());
}

TEST(StartupEndToEnd, InvalidArgumentInATerminalLeavesTheUsageOnTheNormalScreen) {
    ThreeDrives drives;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("Q:"), drives.Env));
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_EQ(s.Row(1), "DORVA: - Invalid Option \"Q:\"");
    EXPECT_EQ(s.Row(3), "Available options:");
    // Row 9 follows from UsageTail: the option line is row 1, a blank row 2, the heading and four
    // options rows 3 to 7, a blank row 8.
    EXPECT_EQ(s.Row(9), "DORVA will run interactively with default values if no options are given.");
    EXPECT_TRUE(s.TerminalRestored());
}

TEST(StartupEndToEnd, WithoutATerminalItSaysSoAndEnds) {
    ThreeDrives drives;
    // C: is a valid drive, so the missing terminal is the only reason left to refuse.
    PlainRun run = RunWithoutTerminal({"C:"}, drives.Env);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("terminal"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
}

TEST(StartupEndToEnd, BadDriveMapIsNamedBeforeAnythingIsDrawn) {
    FixtureDir fixture;
    // In order: a directory that does not exist, a digit as the letter, no equals sign, and a path
    // that is not absolute.
    const std::string cases[] = {
        "C=" + fixture.Path() + "/missing",
        "1=" + fixture.Path(),
        "C" + fixture.Path(),
        "C=relative/dir",
    };
    for (const std::string& map : cases) {
        // There is no terminal here either, so an error that names the variable shows that the map
        // is checked first.
        PlainRun run = RunWithoutTerminal({}, {{"DORVA_DRIVES", map}});
        EXPECT_EQ(run.ExitCode, 1) << map;
        EXPECT_NE(run.Err.find("DORVA_DRIVES"), std::string::npos) << map << ": " << run.Err;
        EXPECT_EQ(run.Out, "") << map;
    }
}

TEST(StartupEndToEnd, OutOfMemoryShowsItsMessageAndEndsWithOne) {
    FixtureDir fixture;
    // The 400 directories must not fit the heap limit: 20000 leaves 50 for each. With fewer
    // directories or a higher limit the scan could finish and the wait below would time out.
    for (int i = 0; i < 400; i++) fixture.Dir(std::string("D").append(std::to_string(i)));
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("T:"),
                        {{"DORVA_DRIVES", "T=" + fixture.Path()}, {"DORVA_HEAP_LIMIT", "20000"}}));
    ASSERT_TRUE(s.WaitFor("OUT OF MEMORY! - Release some TSRs from memory"));
    EXPECT_NE(s.ScreenText().find("or try setting read buffer to DISK"), std::string::npos);
    EXPECT_NE(s.ScreenText().find("- PRESS ANY KEY -"), std::string::npos);
    s.SendKeys("Space");
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(s.TerminalRestored());
    // The message must vanish with the full screen and not stay on the normal one.
    EXPECT_EQ(s.ScreenText().find("OUT OF MEMORY"), std::string::npos) << s.Dump();
}

}  // namespace

namespace {

TEST(StartupEndToEnd, TheTerminalIsGivenBackWhateverEndsTheProgram) {
    // The exit code is 128 plus the signal number, as a shell reports it: SIGTERM is 15, so 143.
    const struct {
        int Signal;
        int Code;
    } endings[] = {{SIGTERM, 128 + SIGTERM}, {SIGHUP, 128 + SIGHUP}, {SIGSEGV, 128 + SIGSEGV},
                   {SIGABRT, 128 + SIGABRT}};
    for (const auto& ending : endings) {
        ThreeDrives drives;
        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand("C:"), drives.Env));
        // The signal must come once the full screen is up; sent earlier, it could find the
        // terminal still unchanged and the check would prove nothing.
        ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
        // Reaches the program but not the wrapper shell, which has to live on to record the exit
        // code and the terminal settings.
        ASSERT_TRUE(s.Signal(ending.Signal));
        EXPECT_EQ(s.WaitExit(), ending.Code) << ending.Signal;
        EXPECT_TRUE(s.TerminalRestored()) << ending.Signal << "\n" << s.SttyBefore() << "\n" << s.SttyAfter();
    }
}

}  // namespace
