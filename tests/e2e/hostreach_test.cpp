// What a Linux user reaches beyond the DOS program: a host directory on the
// command line, --help and --version, the host name of what is under the
// bar (row 26 and the title), and the causes named when something is not
// set up.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const LongName = "Long Directory Name With Spaces";
const char* const UnicodeName = "Ünïcødé Dir";
const std::string LongFile = "a file whose name is far longer than the row of a terminal could ever hold.txt";

// C: holds a long name and a Unicode name; E: is a second drive.
struct Tree {
    Tree() {
        Fixture.Dir(std::string("c/") + LongName + "/sub");
        Fixture.File(std::string("c/") + UnicodeName + "/" + LongFile, 10);
        Fixture.Dir("e");
        C = Fixture.Path() + "/c";
        Env["DORVA_DRIVES"] = "C=" + C + ";E=" + Fixture.Path() + "/e";
    }
    FixtureDir Fixture;
    std::string C;
    std::map<std::string, std::string> Env;
};

// The last `columns` characters of UTF-8 text (each one column wide here).
std::string LastColumns(const std::string& text, int columns) {
    size_t i = text.size();
    int n = 0;
    while (i > 0 && n < columns) {
        i--;
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) n++;
    }
    return text.substr(i);
}

bool WaitForRow26(TmuxSession& s, const std::string& text) {
    return s.WaitFor([text](const TmuxSession& t) { return t.Row(26) == text; }, "row 26 showing " + text);
}

TEST(HostReachEndToEnd, ADirectoryOnTheCommandLineIsMappedAndScannedAtOnce) {
    Tree tree;
    tree.Fixture.Dir("D/inside");
    const struct {
        std::string Arguments;
        std::string Report;      // the report header
        std::string DriveEntry;  // its entry in the drive list ("N")
    } cases[] = {
        {"c", "Report For Drive D:", "D: Hard Drive Mapped From: C:\\C"},                       // relative
        {"'" + tree.C + "/" + LongName + "'", "Report For Drive D:", "D: Hard Drive Mapped From: C:\\C\\LONGDI~1"},
        {"'" + tree.Fixture.Path() + "/e/'", "Report For Drive E:", "E: Hard Drive"},            // a drive's root
        {"/D ./D", "Report For Drive D:", "D: Hard Drive Mapped From: C:\\D"},                  // a switch, then a directory
    };
    for (const auto& c : cases) {
        TmuxSession s;
        s.WorkDir = tree.Fixture.Path();
        std::map<std::string, std::string> env = {{"DORVA_DRIVES", "C=" + tree.Fixture.Path() + ";E=" + tree.Fixture.Path() + "/e"}};
        if (c.Report == "Report For Drive E:") env = tree.Env;
        ASSERT_TRUE(s.Start(DorvaCommand(c.Arguments), env));
        ASSERT_TRUE(s.WaitFor(c.Report)) << c.Arguments;
        // The report is of that tree: no drive list was asked first.
        if (c.Arguments == "c") {
            EXPECT_NE(s.ScreenText().find("LONGDI~1"), std::string::npos) << s.Dump();
            EXPECT_NE(s.ScreenText().find("_N_C_D~1"), std::string::npos) << s.Dump();
        }
        if (c.Arguments == "/D ./D") {
            EXPECT_NE(s.ScreenText().find("INSIDE"), std::string::npos) << s.Dump();
        }
        s.SendText("n");
        ASSERT_TRUE(s.WaitFor(c.DriveEntry)) << c.Arguments;
        s.SendKeys("Escape");
        ASSERT_TRUE(s.WaitUntilGone("Type the Letter of"));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0) << c.Arguments;
    }
}

TEST(HostReachEndToEnd, HelpAndVersionAnswerOnStandardOutput) {
    Tree tree;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"-h"}, {"C:", "--help"}}) {
        PlainRun run = RunWithoutTerminal(args, tree.Env);
        EXPECT_EQ(run.ExitCode, 0) << args.back();
        EXPECT_EQ(run.Out.rfind("Usage: dorva [x: | DIR] [/LCD] [/M | /D]\n\nAvailable options:\n", 0), 0u) << run.Out;
        EXPECT_NE(run.Out.find("     DIR     A host directory, mapped as a drive and scanned\n"), std::string::npos);
        EXPECT_EQ(run.Err, "");
    }
    PlainRun version = RunWithoutTerminal({"--version"}, tree.Env);
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out.rfind("Dorvarium (DORVA) Version 2.4\n", 0), 0u) << version.Out;
    EXPECT_EQ(version.Err, "");
    // A host path that is no directory: named with its cause on standard
    // error, exit 1, nothing on standard output.
    PlainRun bad = RunWithoutTerminal({tree.C + "/no-such-directory"}, tree.Env);
    EXPECT_EQ(bad.ExitCode, 1);
    EXPECT_EQ(bad.Err, "dorva: " + tree.C + "/no-such-directory: No such file or directory\n");
    EXPECT_EQ(bad.Out, "");
}

// Row 26 and the title follow the bar through the main view, the file list
// and the drive list; the terminal's own title comes back at the end.
TEST(HostReachEndToEnd, Row26AndTheTitleShowTheHostPathUnderTheBar) {
    Tree tree;
    const std::string longDir = tree.C + "/" + LongName;
    const std::string unicodeDir = tree.C + "/" + UnicodeName;
    const std::string longFile = unicodeDir + "/" + LongFile;
    ASSERT_GT(longFile.size(), 80u);
    TmuxSession s;
    ASSERT_TRUE(s.Start("printf '\\033]2;the shell title\\007'; " + DorvaCommand("C:"), tree.Env, 80, 26, ColourTerm));
    ASSERT_TRUE(WaitForRow26(s, tree.C));  // the bar starts on a report line: the root
    EXPECT_EQ(s.PaneTitle(), "DORVA - " + tree.C);
    // In the screen's normal colours, white on blue, all 80 columns.
    EXPECT_TRUE(s.RowHasColours(26, 1, 80, TmuxColourOfDos(15), TmuxColourOfDos(1)));

    s.SendKeys("Down Down");
    ASSERT_TRUE(WaitForRow26(s, longDir));
    EXPECT_EQ(s.PaneTitle(), "DORVA - " + longDir);
    s.SendKeys("Down");
    ASSERT_TRUE(WaitForRow26(s, longDir + "/sub"));
    s.SendKeys("Down");
    ASSERT_TRUE(WaitForRow26(s, unicodeDir));
    EXPECT_EQ(s.PaneTitle(), "DORVA - " + unicodeDir);

    // The file list: its one entry, cut to 80 columns keeping the end.
    s.SendKeys("Enter");
    ASSERT_TRUE(WaitForRow26(s, "..." + LastColumns(longFile, 77)));
    EXPECT_EQ(s.PaneTitle(), "DORVA - " + longFile);
    s.SendKeys("Escape");
    ASSERT_TRUE(WaitForRow26(s, unicodeDir));

    // The drive list: the bar on the second of two drives, then the first.
    s.SendText("n");
    ASSERT_TRUE(WaitForRow26(s, tree.Fixture.Path() + "/e"));
    s.SendKeys("Up");
    ASSERT_TRUE(WaitForRow26(s, tree.C));
    s.SendKeys("Escape");
    ASSERT_TRUE(WaitForRow26(s, unicodeDir));

    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.PaneTitle(), "the shell title");
}

// Presses Down until row 26 shows the text (a few lines at most).
bool DownUntilRow26(TmuxSession& s, const std::string& text) {
    for (int i = 0; i < 6; i++) {
        for (int poll = 0; poll < 10; poll++) {
            if (s.Row(26) == text) return true;
            usleep(50000);
        }
        s.SendKeys("Down");
    }
    return WaitForRow26(s, text);
}

// A directory the user may not read is no empty one beside the screen: row
// 26 and the title say so when the bar is on it, and on the root's and the
// report's own lines how many such directories the drive has; in both
// scan modes. The 80 x 25 screen is as it always was.
TEST(HostReachEndToEnd, ADirectoryThatCannotBeReadIsMarkedOnRow26AndInTheTitle) {
    Tree tree;
    tree.Fixture.File("c/locked/secret", 100);
    const std::string locked = tree.C + "/locked";
    std::string program = DorvaCommand("C:");
    bool asNobody = ::geteuid() == 0;  // root reads every directory: the user is nobody
    if (asNobody) {
        ::chmod(tree.Fixture.Path().c_str(), 0755);
        ::chmod(tree.C.c_str(), 0755);
    }
    ::chmod(locked.c_str(), 0);
    for (const char* mode : {"", " /D"}) {
        SCOPED_TRACE(std::string("mode '") + mode + "'");
        std::string command = asNobody ? DorvaCommandAsNobody(std::string("C:") + mode) : program + mode;
        TmuxSession s;
        ASSERT_TRUE(s.Start(command, tree.Env, 80, 30, ColourTerm));
        const std::string count = tree.C + ": 1 directory could not be read in full";
        ASSERT_TRUE(WaitForRow26(s, count));
        EXPECT_EQ(s.PaneTitle(), "DORVA - " + count);
        // The report itself shows it as the DOS program showed it: empty.
        EXPECT_NE(s.ScreenText().find("├─ LOCKED · · · · · · · · · · │       0 k │     -     │     0 │"),
                  std::string::npos)
            << s.Dump();
        const std::string denied = locked + ": cannot be read: permission denied";
        ASSERT_TRUE(DownUntilRow26(s, denied)) << s.Dump();
        EXPECT_EQ(s.PaneTitle(), "DORVA - " + denied);
        // The next line, read whole: its path alone.
        const std::string next = tree.C + "/" + LongName;
        s.SendKeys("Down");
        ASSERT_TRUE(WaitForRow26(s, next));
        EXPECT_EQ(s.PaneTitle(), "DORVA - " + next);
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
    }
    ::chmod(locked.c_str(), 0755);
}

TEST(HostReachEndToEnd, TheOwnTitleComesBackAtEveryEnding) {
    FixtureDir many;
    for (int i = 0; i < 400; i++) many.Dir(std::string("D").append(std::to_string(i)));
    const struct {
        const char* Term;
        int Signal;  // 0: ends by the program's own flow
        std::map<std::string, std::string> Env;
        int Code;
    } endings[] = {
        {"xterm-256color", SIGTERM, {}, 128 + SIGTERM},
        {"tmux-256color", SIGHUP, {}, 128 + SIGHUP},
        {"xterm-256color", SIGSEGV, {}, 128 + SIGSEGV},  // a crash
        {"xterm-256color", 0, {{"DORVA_HEAP_LIMIT", "20000"}}, 1},  // out of memory: exit 1
    };
    for (const auto& ending : endings) {
        std::map<std::string, std::string> env = ending.Env;
        env["DORVA_DRIVES"] = "T=" + many.Path();
        TmuxSession s;
        ASSERT_TRUE(s.Start("printf '\\033]2;before\\007'; " + DorvaCommand("T:"), env, 80, 25, ending.Term));
        if (ending.Signal) {
            ASSERT_TRUE(s.WaitFor("Report For Drive T:"));
            EXPECT_EQ(s.PaneTitle(), "DORVA - " + many.Path());
            ASSERT_TRUE(s.Signal(ending.Signal));
        } else {
            ASSERT_TRUE(s.WaitFor("OUT OF MEMORY!"));
            s.SendKeys("Space");
        }
        EXPECT_EQ(s.WaitExit(), ending.Code) << ending.Term;
        EXPECT_EQ(s.PaneTitle(), "before") << ending.Term;
    }
}

// At exactly 80 x 25 the screen is the DOS screen, cell for cell: the one a
// taller terminal shows above row 26.
TEST(HostReachEndToEnd, At80By25NothingElseChanges) {
    Tree tree;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand("C:"), tree.Env, 80, 26, ColourTerm));
    ASSERT_TRUE(WaitForRow26(s, tree.C));
    s.SendKeys("Down Down Down Down Enter");
    ASSERT_TRUE(WaitForRow26(s, "..." + LastColumns(tree.C + "/" + UnicodeName + "/" + LongFile, 77)));
    std::vector<std::vector<TmuxCell>> tall = s.Cells();
    ASSERT_EQ(tall.size(), 26u);
    tall.pop_back();
    ASSERT_TRUE(s.Resize(80, 25));
    auto same = [&tall](const TmuxSession& t) {
        std::vector<std::vector<TmuxCell>> cells = t.Cells();
        if (cells.size() != tall.size()) return false;
        for (size_t y = 0; y < cells.size(); y++) {
            for (size_t x = 0; x < cells[y].size(); x++) {
                const TmuxCell &a = cells[y][x], &b = tall[y][x];
                if (a.Glyph != b.Glyph || a.Fg != b.Fg || a.Bg != b.Bg || a.Bold != b.Bold || a.Reverse != b.Reverse)
                    return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(s.WaitFor(same, "the same 25 rows at 80 x 25"));
    s.SendKeys("Escape Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

TEST(HostReachEndToEnd, EachCauseIsNamed) {
    Tree tree;
    FixtureDir bin;  // a PATH without lp
    struct stat st;
    const bool haveLp0 = ::stat("/dev/lp0", &st) == 0;
    const struct {
        std::string Prefix;  // before the command
        std::map<std::string, std::string> Env;
        std::string Keys;  // after the report shows; "p" for print
        std::string First, Second;
    } cases[] = {
        {"PATH=" + bin.Path() + " ", {}, "p", "Printer Port LPT1 Is Not Connected!", "No Device /dev/lp0 - See DORVA_LPT1"},
        {"PATH=" + bin.Path() + " ", {{"DORVA_LPT1", "|lp"}}, "p", "Printer Command \"lp\" Not Found!",
         "Install It, Or Set DORVA_LPT1"},
        {"", {{"COMSPEC", tree.C + "/no-such-shell"}}, "F10", "Error Trying To Shell!",
         "Command Interpreter (COMSPEC) Not Found"},
    };
    for (const auto& c : cases) {
        if (haveLp0 && c.First.find("Not Connected") != std::string::npos) continue;
        std::map<std::string, std::string> env = tree.Env;
        env.insert(c.Env.begin(), c.Env.end());
        TmuxSession s;
        ASSERT_TRUE(s.Start(c.Prefix + DorvaCommand("C:"), env));
        ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
        if (c.Keys == "p") {
            s.SendText("p");
            ASSERT_TRUE(s.WaitFor("--- Ready To Print ---"));
            s.SendKeys("Enter");
        } else {
            s.SendKeys("F10");
            ASSERT_TRUE(s.WaitFor("Enter the command to execute. (blank to exit)"));
            s.SendText("echo hello");
            s.SendKeys("Enter");
        }
        ASSERT_TRUE(s.WaitFor(c.First)) << c.First;
        EXPECT_NE(s.ScreenText().find(c.Second), std::string::npos) << s.Dump();
        EXPECT_EQ(s.ScreenText().find("Unable To Create Swap File"), std::string::npos) << s.Dump();
        EXPECT_EQ(s.ScreenText().find("Bad Name"), std::string::npos) << s.Dump();
        s.SendKeys("Space");
        ASSERT_TRUE(s.WaitUntilGone(c.First));
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0) << c.First;
    }

    // Before anything is drawn: a drive map naming a file, and no TERM.
    std::string file = tree.Fixture.Text("plain-file", "x");
    PlainRun run = RunWithoutTerminal({}, {{"DORVA_DRIVES", "C=" + file}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("\"" + file + "\" is not a directory"), std::string::npos) << run.Err;
    // Settings that cannot be used are named, and the run goes on.
    std::map<std::string, std::string> badSettings = tree.Env;
    badSettings["DORVA_HEAP_LIMIT"] = "20k";
    badSettings["DORVA_READAHEAD"] = "many";
    run = RunWithoutTerminal({"C:"}, badSettings);
    EXPECT_NE(run.Err.find("DORVA: DORVA_HEAP_LIMIT=\"20k\" is not a positive number of bytes"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("DORVA: DORVA_READAHEAD=\"many\" is not a number of threads"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("needs a terminal"), std::string::npos) << run.Err;
    TmuxSession s;
    ASSERT_TRUE(s.Start("unset TERM; " + DorvaCommand("C:"), tree.Env));
    EXPECT_EQ(s.WaitExit(), 1);
    EXPECT_NE(s.ScreenText().find("TERM is not set"), std::string::npos) << s.Dump();
    EXPECT_EQ(s.ScreenText().find("\"\""), std::string::npos) << s.Dump();
}

}  // namespace
