// F10 in a real terminal: a command runs in the directory under the bar
// inside the program's own screen, keys reach it, Ctrl-C interrupts it
// and not the program, full-screen programs draw and take keys, and every
// refusal and ending leaves no swap file and a whole terminal.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::string ShellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::vector<std::string> SwapFilesUnder(const std::string& root) {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().filename() == "DORVA1.$$$") found.push_back(it->path().string());
    }
    return found;
}

// Everything the program sends to its terminal from now on, kept in a file:
// texts that stand on the screen only for a moment are seen there.
struct OutputRecord {
    explicit OutputRecord(const TmuxSession& s) : Path(s.TempDir() + "/output.log") {
        std::string command = "tmux -S " + ShellQuoted(s.TempDir() + "/tmux.sock") + " pipe-pane -t e2e -o " +
                              ShellQuoted("cat >> " + ShellQuoted(Path));
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Text() const {
        std::ifstream in(Path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string Path;
};

bool ReportShown(const TmuxSession& s) { return s.Row(1).find("DORVA 2.4") != std::string::npos && s.Row(8) != ""; }

const char* const ReturnPrompt = "Press Any Key To Return To DORVA";

// The session with the report of `root` as drive T: on screen.
void StartOn(TmuxSession& s, const std::string& root, bool asNobody = false) {
    ASSERT_TRUE(s.Start(asNobody ? DorvaCommandAsNobody("T:") : DorvaCommand("T:"), {{"DORVA_DRIVES", "T=" + root}}));
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report"));
}

// A whole row of the command's output: the command runs. Its text alone
// is found in the box it was typed in, before the command has started.
bool WaitForOutputLine(TmuxSession& s, const std::string& line) {
    return s.WaitFor(
        [&line](const TmuxSession& t) {
            for (int row = 1; row <= 25; row++) {
                if (t.Row(row) == line) return true;
            }
            return false;
        },
        "the command's line \"" + line + "\"");
}

// F10 on the line `down` lines below the bar's first place, then a command.
void Shell(TmuxSession& s, int down, const std::string& command) {
    for (int i = 0; i < down; i++) s.SendKeys("Down");
    s.SendKeys("F10");
    ASSERT_TRUE(s.WaitFor("Enter the command to execute. (blank to exit)"));
    s.SendText(command);
    s.SendKeys("Enter");
}

TEST(ShellE2E, ACommandRunsInTheDirectoryUnderTheBarAndTheReportShowsItsFile) {
    FixtureDir fixture;
    fixture.Dir("dos");
    TmuxSession s;
    StartOn(s, fixture.Path());
    EXPECT_NE(s.Row(9).find("   0 │"), std::string::npos) << s.Row(9);  // DOS: no files yet
    s.SendKeys("Down Down F10");
    ASSERT_TRUE(s.WaitFor("About to SHELL to the DOS directory"));
    EXPECT_NE(s.ScreenText().find("T:\\DOS"), std::string::npos);
    OutputRecord record(s);
    s.SendText("echo hello > made.txt; seq -f 'output line %g' 5");
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor(ReturnPrompt));
    // The output stays on the screen under the return box.
    for (int i = 1; i <= 5; i++) EXPECT_EQ(s.Row(i), "output line " + std::to_string(i));
    EXPECT_TRUE(fs::exists(fixture.Path() + "/dos/made.txt"));
    EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
    std::string sent = record.Text();
    EXPECT_NE(sent.find("Swapping out..."), std::string::npos);
    EXPECT_NE(sent.find("Swapping in..."), std::string::npos);
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitUntilGone(ReturnPrompt));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(9).find("   1 │") != std::string::npos; },
                          "the rescanned report with made.txt in DOS"));
    EXPECT_NE(s.Row(9).find("DOS"), std::string::npos);
    EXPECT_EQ(s.Row(1), " DORVA 2.4 │ F1-Help  K-Kill  N-New Drive  P-Print  F-Find  ENTER-View  ESC-Quit");
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n---\n" << s.SttyAfter();
}

TEST(ShellE2E, TypedKeysReachTheCommandAndCtrlCEndsItNotTheProgram) {
    FixtureDir fixture;
    fixture.Dir("a");
    TmuxSession s;
    StartOn(s, fixture.Path());
    Shell(s, 0, "read x; echo got $x");
    ASSERT_TRUE(s.WaitUntilGone("Enter the command"));
    s.SendText("typed words");
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("got typed words"));
    ASSERT_TRUE(s.WaitFor(ReturnPrompt));
    s.SendKeys("Escape");  // any key only returns
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));

    Shell(s, 0, "echo started; sleep 30; echo not interrupted");
    // A SIGINT that came before the command runs would end the program.
    ASSERT_TRUE(WaitForOutputLine(s, "started"));
    // A SIGINT sent to the program itself is held off while the command
    // runs. Its own terminal's size may change meanwhile: the screen comes
    // back whole. The resize's signal is taken after the SIGINT, so the
    // notice shows only once the SIGINT has been passed over.
    ASSERT_TRUE(s.Signal(SIGINT));
    ASSERT_TRUE(s.Resize(60, 20));
    ASSERT_TRUE(s.WaitFor("enlarge"));
    EXPECT_FALSE(s.Exited());
    ASSERT_TRUE(s.Resize(80, 25));
    ASSERT_TRUE(s.WaitUntilGone("enlarge"));
    s.SendKeys("C-c");
    ASSERT_TRUE(s.WaitFor(ReturnPrompt, 10000));
    EXPECT_EQ(s.ScreenText().find("not interrupted"), std::string::npos);
    EXPECT_FALSE(s.Exited());
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

TEST(ShellE2E, AFullScreenProgramDrawsInsideTheScreenAndTakesArrowKeys) {
    FixtureDir fixture;
    {
        std::ofstream out(fixture.Path() + "/numbers.txt");
        for (int i = 1; i <= 100; i++) out << "number " << i << "\n";
    }
    TmuxSession s;
    StartOn(s, fixture.Path());
    Shell(s, 0, "less numbers.txt");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(1) == "number 1"; }, "less showing the file"));
    EXPECT_EQ(s.Row(24), "number 24");
    // less's prompt on the last row, in reverse as it asked.
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(25).find("numbers.txt") != std::string::npos; },
                          "less's prompt"));
    TmuxCell prompt = s.CellAt(1, 25);
    EXPECT_TRUE(prompt.Bg == TmuxColourOfDos(7) || prompt.Reverse) << prompt.Fg << " " << prompt.Bg;
    s.SendKeys("Down Down");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(1) == "number 3"; }, "two lines scrolled"));
    s.SendKeys("End");
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.Row(24).find("number 100") == 0; }, "the end"));
    s.SendKeys("q");
    ASSERT_TRUE(s.WaitFor(ReturnPrompt));
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
    EXPECT_EQ(s.Row(1), " DORVA 2.4 │ F1-Help  K-Kill  N-New Drive  P-Print  F-Find  ENTER-View  ESC-Quit");
    s.SendKeys("Down");  // the view takes its keys as before
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n---\n" << s.SttyAfter();
}

TEST(ShellE2E, NoSwapFileOnAFloppyAndABlankEntryRunsNothing) {
    FixtureDir fixture;
    fixture.Dir("games");
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("A:"), {{"DORVA_DRIVES", "A=" + fixture.Path() + ":removable"}}));
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report"));
    std::string before = s.ScreenText();
    s.SendKeys("F10");
    ASSERT_TRUE(s.WaitFor("Enter the command to execute. (blank to exit)"));
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("Enter the command"));
    EXPECT_EQ(s.ScreenText(), before) << "a blank entry leaves the view as it was";

    Shell(s, 0, "echo ran > ran.txt");
    ASSERT_TRUE(s.WaitFor("Error Trying To Shell!"));
    EXPECT_NE(s.ScreenText().find("Unable To Create Swap File"), std::string::npos);
    EXPECT_FALSE(fs::exists(fixture.Path() + "/ran.txt"));
    EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(ShellE2E, ADirectoryWithoutWriteRightGetsNoSwapFile) {
    FixtureDir fixture;
    fixture.Dir("locked");
    ::chmod(fixture.Path().c_str(), 0755);
    ::chmod((fixture.Path() + "/locked").c_str(), 0555);
    TmuxSession s;
    // Root may write anywhere: the program runs as an ordinary user then.
    StartOn(s, fixture.Path(), ::geteuid() == 0);
    Shell(s, 2, "echo ran > ran.txt");
    ASSERT_TRUE(s.WaitFor("Error Trying To Shell!"));
    EXPECT_NE(s.ScreenText().find("Unable To Create Swap File"), std::string::npos);
    EXPECT_FALSE(fs::exists(fixture.Path() + "/locked/ran.txt"));
    s.SendKeys("x Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    ::chmod((fixture.Path() + "/locked").c_str(), 0755);
}

TEST(ShellE2E, EndingsWhileACommandRunsLeaveNoSwapFileAndAWholeTerminal) {
    struct Case {
        const char* What;
        const char* Command;
        int Signal;  // sent while the command runs; 0 none
        int ExitCode;
    };
    const Case cases[] = {
        {"the command empties the swap file", ": > 'DORVA1.$$$'", 0, 1},
        {"the program is terminated", "echo started; sleep 30", SIGTERM, 128 + SIGTERM},
        {"the program's terminal hangs up", "echo started; sleep 30", SIGHUP, 128 + SIGHUP},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FixtureDir fixture;
        fixture.Dir("a");
        TmuxSession s;
        StartOn(s, fixture.Path());
        Shell(s, 0, c.Command);
        if (c.Signal) {
            ASSERT_TRUE(WaitForOutputLine(s, "started"));
            ASSERT_TRUE(s.Signal(c.Signal));
        }
        EXPECT_EQ(s.WaitExit(), c.ExitCode);
        EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n---\n" << s.SttyAfter();
        EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
    }
}

TEST(ShellE2E, AFileOfTheSwapFilesNameIsKeptAndTheShellRefuses) {
    // The user's own file of that name, in any case, in the directory under
    // the bar: it is neither replaced nor deleted, and nothing runs.
    for (const char* name : {"DORVA1.$$$", "dorva1.$$$", "Dorva1.$$$"}) {
        SCOPED_TRACE(name);
        FixtureDir fixture;
        fixture.Dir("work");
        std::string mine = fixture.Text(std::string("work/") + name, "the user's own notes\n");
        TmuxSession s;
        StartOn(s, fixture.Path());
        Shell(s, 2, "echo ran > ran.txt");
        ASSERT_TRUE(s.WaitFor("Error Trying To Shell!"));
        EXPECT_NE(s.ScreenText().find("Unable To Create Swap File"), std::string::npos);
        EXPECT_FALSE(fs::exists(fixture.Path() + "/work/ran.txt"));
        EXPECT_EQ(HostFileText(mine), "the user's own notes\n");
        s.SendKeys("x");
        ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
        EXPECT_EQ(HostFileText(mine), "the user's own notes\n");
    }
}

TEST(ShellE2E, AnotherUsersFileInAStickyDirectoryIsNotTouched) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a file of root's and run as nobody";
    // A directory everybody may write to, with the sticky bit: root's file
    // of the swap file's name stays whole when nobody presses F10 there.
    FixtureDir fixture;
    std::string roots = fixture.Text("DORVA1.$$$", "root's data\n");
    ::chmod(roots.c_str(), 0666);
    ::chmod(fixture.Path().c_str(), 01777);
    TmuxSession s;
    StartOn(s, fixture.Path(), true);
    Shell(s, 0, "echo ran > ran.txt");
    ASSERT_TRUE(s.WaitFor("Error Trying To Shell!"));
    EXPECT_NE(s.ScreenText().find("Unable To Create Swap File"), std::string::npos);
    EXPECT_EQ(HostFileText(roots), "root's data\n");
    EXPECT_FALSE(fs::exists(fixture.Path() + "/ran.txt"));
    s.SendKeys("x Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(HostFileText(roots), "root's data\n");
    ::chmod(fixture.Path().c_str(), 0755);
}

TEST(ShellE2E, ACommandThatStopsItselfIsContinued) {
    FixtureDir fixture;
    fixture.Dir("a");
    TmuxSession s;
    StartOn(s, fixture.Path());
    Shell(s, 0, "echo stopping; kill -STOP $$; echo resumed");
    ASSERT_TRUE(WaitForOutputLine(s, "resumed"));
    ASSERT_TRUE(s.WaitFor(ReturnPrompt));
    EXPECT_EQ(s.Row(1), "stopping");
    s.SendKeys("x");
    ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored());
}

// As the user types them at F10: a stop below the command, in its process
// group or in one of its own, would leave the program in the command's
// screen for good, with no key to free it.
TEST(ShellE2E, AStopBelowTheCommandIsContinuedToo) {
    const struct {
        const char* What;
        const char* Command;
        const char* Shown;
    } cases[] = {
        {"a child in the command's group", "sh -c 'kill -STOP $$'; echo RESUMED", "RESUMED"},
        {"a grandchild in a group of its own", "perl -e 'setpgrp;kill STOP=>$$;print \"GC\\n\"'&wait;echo OK", "GC\nOK"},
    };
    if (::access("/usr/bin/perl", X_OK) != 0) GTEST_SKIP() << "no perl to make a process group";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        FixtureDir fixture;
        fixture.Dir("a");
        TmuxSession s;
        StartOn(s, fixture.Path());
        Shell(s, 0, c.Command);
        ASSERT_TRUE(s.WaitFor(ReturnPrompt)) << s.Dump();
        EXPECT_EQ(s.ScreenText().rfind(c.Shown, 0), 0u) << s.Dump();
        s.SendKeys("x");
        ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
        EXPECT_TRUE(s.TerminalRestored());
    }
}

TEST(ShellE2E, ADamagedSwapImageEndsWithCodeOneAndSaysSo) {
    FixtureDir fixture;
    fixture.Dir("a");
    TmuxSession s;
    StartOn(s, fixture.Path());
    Shell(s, 0, "dd if=/dev/urandom of=DORVA1.\\$\\$\\$ bs=64k count=7 conv=notrunc");
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n---\n" << s.SttyAfter();
    EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
    // The one line stands on the screen the program gave back.
    ASSERT_TRUE(s.WaitFor("DORVA: the swapped memory could not be restored; the program ends."));
    EXPECT_EQ(s.ScreenText().find("Press Any Key"), std::string::npos);
}

// What the command does to the file it is told of ($1: "names", the
// unnamed file in $TMPDIR that one of its forebears holds open, or "swap",
// the swap file in its directory) in the way $2 says.
const char* const DamageScript = R"sh(t=
if [ "$1" = swap ]; then t='DORVA1.$$$'; fi
p=$$
while [ -z "$t" ] && [ "$p" -gt 1 ]; do
    t=$(find /proc/$p/fd \( -lname "$TMPDIR/*" -o -lname '/memfd:dorva-names*' \) 2>/dev/null | head -n 1)
    p=$(awk '{ print $4 }' /proc/$p/stat)
done
[ -n "$t" ] || { echo "no $1 file found"; sleep 30; }
size=$(stat -L -c %s "$t")
case $2 in
flip)
    at=$((size / 2))
    b=$(dd if="$t" bs=1 skip=$at count=1 2>/dev/null | od -An -tu1 | tr -d ' ')
    printf "\\$(printf %o $((b ^ 1)))" | dd of="$t" bs=1 seek=$at conv=notrunc 2>/dev/null ;;
truncate) truncate -s $((size - 9)) "$t" ;;
empty) : > "$t" ;;
append) printf more >> "$t" ;;
esac
)sh";

// Either file the program keeps outside its memory while a command runs,
// broken by the command in each way: the program ends with exit code 1 and
// one line that says which, on the terminal it gave back; no swap file stays.
TEST(ShellE2E, ANamesFileOrSwapImageThatCannotComeBackEndsTheProgramWithOneLine) {
    const std::string names = "DORVA: the DOS names could not be restored; the program ends.";
    const std::string swap = "DORVA: the swapped memory could not be restored; the program ends.";
    const struct {
        const char* File;
        const char* Damage;
        const std::string& Line;
    } cases[] = {
        {"names", "flip", names}, {"names", "truncate", names}, {"names", "empty", names}, {"names", "append", names},
        {"swap", "flip", swap},   {"swap", "truncate", swap},   {"swap", "empty", swap},   {"swap", "append", swap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.File) + " " + c.Damage);
        FixtureDir fixture;
        fixture.Dir("drive/a");
        fixture.Dir("drive/Long Directory Name/deeper");
        fixture.Dir("tmp");
        std::string script = fixture.Text("damage.sh", DamageScript);
        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand("T:"),
                            {{"DORVA_DRIVES", "T=" + fixture.Path() + "/drive"}, {"TMPDIR", fixture.Path() + "/tmp"}}));
        ASSERT_TRUE(s.WaitFor(ReportShown, "the report"));
        Shell(s, 0, "sh " + script + " " + c.File + " " + c.Damage);
        EXPECT_EQ(s.WaitExit(), 1) << s.Dump();
        EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n---\n" << s.SttyAfter();
        EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
        if (!s.WaitFor(c.Line)) {
            ADD_FAILURE() << "no line says why";
            continue;
        }
        std::string shown = s.ScreenText();
        EXPECT_EQ(shown.find("DORVA: ", shown.find(c.Line) + c.Line.size()), std::string::npos) << shown;
        EXPECT_EQ(shown.find("Press Any Key"), std::string::npos);
    }
}

TEST(ShellE2E, TheSwapFileGoesWhenTheCommandMovesItsDirectory) {
    struct Case {
        const char* What;
        int Down;  // the line of the directory the swap file is made in
        const char* Command;
        const char* MovedTo;  // where that directory is afterwards, beside the fixture
    };
    const Case cases[] = {
        {"a subdirectory renamed and made again", 2, "cd ..; mv SUB SUB.x; mkdir SUB", ""},
        {"the drive's root renamed and made again", 0, "d=$PWD; cd ..; mv \"$d\" \"$d.x\"; mkdir \"$d\"", ".x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        FixtureDir fixture;
        fixture.Dir("SUB");
        TmuxSession s;
        StartOn(s, fixture.Path());
        Shell(s, c.Down, c.Command);
        ASSERT_TRUE(s.WaitFor(ReturnPrompt));
        std::string moved = fixture.Path() + c.MovedTo;
        EXPECT_TRUE(SwapFilesUnder(moved).empty()) << SwapFilesUnder(moved)[0];
        EXPECT_TRUE(SwapFilesUnder(fixture.Path()).empty());
        s.SendKeys("x");
        ASSERT_TRUE(s.WaitFor(ReportShown, "the report again"));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
        if (*c.MovedTo) fs::remove_all(moved);
    }
}

}  // namespace
