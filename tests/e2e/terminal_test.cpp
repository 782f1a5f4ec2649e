// The program and the terminal it is given: terminals it cannot use, an
// 8-colour terminal, the notice of a small terminal and resizes whenever
// they come, and what it writes to standard error.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

std::map<std::string, std::string> DriveOf(const FixtureDir& fixture) {
    return {{"DORVA_DRIVES", "C=" + fixture.Path()}};
}

TEST(TerminalEndToEnd, TerminalsThatCannotHoldAScreenAreRefused) {
    FixtureDir fixture;
    const struct {
        const char* Term;  // as the shell gives it
        const char* Says;
    } cases[] = {
        {"dumb", "the terminal type \"dumb\" cannot place the cursor."},
        {"no-such-terminal", "the terminal type \"no-such-terminal\" is not known."},
        // What the user set is quoted, never sent to the terminal as it is.
        {"\"$(printf 'x\\033]0;owned\\007')\"", "the terminal type \"x\\033]0;owned\\007\" is not known."},
    };
    for (const auto& c : cases) {
        TmuxSession s;
        ASSERT_TRUE(s.Start(std::string("TERM=") + c.Term + " " + DorvaCommand("C:"), DriveOf(fixture), 200, 25));
        EXPECT_EQ(s.WaitExit(), 1) << c.Term;
        EXPECT_NE(s.ScreenText().find(std::string("DORVA: the full screen needs a terminal: ") + c.Says),
                  std::string::npos)
            << s.Dump();
        EXPECT_TRUE(s.TerminalRestored()) << c.Term;
        EXPECT_FALSE(s.AlternateScreenOn()) << c.Term;
    }
}

// TERM=xterm has 8 colours, where bold need not brighten: the yellow title
// text on its brown box must not be brown on brown.
TEST(TerminalEndToEnd, OnEightColoursTheTitleTextDiffersFromItsBox) {
    FixtureDir fixture;
    TmuxSession s;
    ASSERT_TRUE(s.Start(DorvaCommand(""), DriveOf(fixture), 80, 25, "xterm"));
    ASSERT_TRUE(s.WaitFor("Dorvarium (DORVA)     Version 2.4"));
    ASSERT_TRUE(s.WaitFor("Type the Letter of"));
    int glyphs = 0;
    for (int x = 11; x <= 69; x++) {
        TmuxCell c = s.CellAt(x, 5);
        if (c.Glyph == " ") continue;
        glyphs++;
        EXPECT_EQ(c.Bg, 3) << "the box is brown (ANSI 3) at column " << x;
        EXPECT_NE(c.Fg, c.Bg) << "column " << x;
    }
    EXPECT_EQ(glyphs, 26);  // "Dorvarium (DORVA)" and "Version 2.4"
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

// A drive of `dirs` directories, read in a 70 x 20 terminal: the notice
// shows while the scan runs and after it.
struct TooSmallTerminal {
    explicit TooSmallTerminal(int dirs) {
        for (int i = 0; i < dirs; i++) Fixture.Dir(std::string("D") + std::to_string(i / 100) + "/E" + std::to_string(i % 100));
    }
    bool Start() {
        return Session.Start(DorvaCommand("C:"), DriveOf(Fixture), 70, 20) &&
               Session.WaitFor("Please enlarge the terminal to at least 80 x 25 (now 70 x 20)");
    }
    FixtureDir Fixture;
    TmuxSession Session;
};

// The bytes the program has read so far (rchar of /proc/PID/io), -1 when
// unknown.
long BytesRead(const TmuxSession& s) {
    std::vector<int> pids = s.ProgramPids();
    if (pids.size() != 1) return -1;
    std::ifstream in("/proc/" + std::to_string(pids[0]) + "/io");
    std::string name;
    long value = -1;
    while (in >> name >> value) {
        if (name == "rchar:") return value;
    }
    return -1;
}

// Waits until the program has read at least `bytes` bytes more than
// `before` and none is left in its terminal: every key sent is read. A key
// read while the notice shows is dropped there and then, before a resize
// can be seen, so nothing is left to wait for after that.
bool WaitUntilRead(const TmuxSession& s, long before, long bytes) {
    int tty = open(s.PaneTty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (tty < 0) return false;
    bool read = false;
    for (int i = 0; i < 2000 && !read; i++) {
        int queued = 0;
        read = BytesRead(s) >= before + bytes && ioctl(tty, FIONREAD, &queued) == 0 && queued == 0;
        if (!read) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(tty);
    return read;
}

TEST(TerminalEndToEnd, KeysTypedWhileTheNoticeShowsAreDropped) {
    TooSmallTerminal small(60);
    ASSERT_TRUE(small.Start());
    TmuxSession& s = small.Session;
    // Unseen, these would move the report and end the program.
    const long before = BytesRead(s);
    ASSERT_GE(before, 0);
    s.SendKeys("End PgDn Down");
    s.SendKeys("Escape");
    // At least ESC O F, ESC [ 6 ~, ESC O B and ESC.
    ASSERT_TRUE(WaitUntilRead(s, before, 11));
    ASSERT_TRUE(s.Resize(80, 25));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    EXPECT_FALSE(s.Exited());
    EXPECT_EQ(s.Row(8).substr(0, 4), "ROOT") << s.Dump();
    EXPECT_EQ(s.ScreenText().find("Free on drive"), std::string::npos) << s.Dump();
    // Keys typed once the screen shows work as ever.
    s.SendKeys("End");
    ASSERT_TRUE(s.WaitFor("Free on drive"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

// Enlarged during a scan (long enough to outlast the resize), the program
// shows its screen at its next present, without waiting for a key.
TEST(TerminalEndToEnd, AResizeDuringTheScanIsSeenWithoutAKey) {
    TooSmallTerminal small(8000);
    ASSERT_TRUE(small.Start());
    TmuxSession& s = small.Session;
    ASSERT_TRUE(s.Resize(80, 25));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:", 60000));
    EXPECT_EQ(s.ScreenText().find("Please enlarge"), std::string::npos) << s.Dump();
    // Smaller again and back, while the program waits for a key.
    ASSERT_TRUE(s.Resize(60, 20));
    ASSERT_TRUE(s.WaitFor("(now 60 x 20)"));
    ASSERT_TRUE(s.Resize(80, 25));
    ASSERT_TRUE(s.WaitUntilGone("Please enlarge"));
    EXPECT_NE(s.ScreenText().find("Report For Drive C:"), std::string::npos) << s.Dump();
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
}

const char* const QuitHint = "or press q or Ctrl-C to quit";
const char* const ClosingLine = "Dorvarium (DORVA)   Version 2.4";

// Whether the program ended as a quit from the main view ends it: exit code
// 0, the closing lines on the normal screen, the terminal and its title back.
void ExpectQuitLikeEsc(TmuxSession& s, const std::string& what) {
    EXPECT_EQ(s.WaitExit(), 0) << what;
    EXPECT_NE(s.ScreenText().find(ClosingLine), std::string::npos) << what << "\n" << s.Dump();
    EXPECT_EQ(s.ScreenText().find("Please enlarge"), std::string::npos) << what << "\n" << s.Dump();
    EXPECT_EQ(s.PaneTitle(), "the shell title") << what;
    EXPECT_TRUE(s.TerminalRestored()) << what;
}

const char* const SetShellTitle = "printf '\\033]2;the shell title\\007'; ";

// Never trapped: made too small on any screen, the notice says how to leave
// and its keys end the program as Esc in the main view does.
TEST(TerminalEndToEnd, TheNoticeSaysHowToQuitAndQuitsFromEveryScreen) {
    FixtureDir fixture;
    fixture.Text("notes.txt", "a file for the file list");
    fixture.Dir("WORK");
    const struct {
        const char* Screen;  // keys that open it
        const char* Shows;
        const char* Quit;
    } cases[] = {
        {"", "Report For Drive C:", "q"},
        {"F1", "HELP! Page 1 of 10", "C-c"},
        {"Enter", "ESC - Exit     K - Delete", "Q"},
        {"N", "Type the Letter of", "q"},
        {"F", "- Enter Directory To Find -", "C-c"},
    };
    for (const auto& c : cases) {
        TmuxSession s;
        ASSERT_TRUE(s.Start(SetShellTitle + DorvaCommand("C:"), DriveOf(fixture), 80, 25));
        ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
        if (*c.Screen) s.SendKeys(c.Screen);
        ASSERT_TRUE(s.WaitFor(c.Shows)) << c.Screen;
        ASSERT_TRUE(s.Resize(60, 20));
        ASSERT_TRUE(s.WaitFor(QuitHint)) << c.Screen;
        EXPECT_NE(s.ScreenText().find("(now 60 x 20)"), std::string::npos) << s.Dump();
        s.SendKeys(c.Quit);
        ExpectQuitLikeEsc(s, std::string(c.Screen) + " " + c.Quit);
    }
    // Too small from the start, while the scan runs: the same.
    TooSmallTerminal small(3000);
    ASSERT_TRUE(small.Start());
    small.Session.SendKeys("q");
    EXPECT_EQ(small.Session.WaitExit(), 0);
    EXPECT_NE(small.Session.ScreenText().find(ClosingLine), std::string::npos) << small.Session.Dump();
    EXPECT_TRUE(small.Session.TerminalRestored());
}

// On a terminal of a few rows the way out is still shown, and works.
TEST(TerminalEndToEnd, AFewRowsStillShowTheWayOut) {
    FixtureDir fixture;
    fixture.Dir("WORK");
    TmuxSession s;
    ASSERT_TRUE(s.Start(SetShellTitle + DorvaCommand("C:"), DriveOf(fixture), 80, 25));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    ASSERT_TRUE(s.Resize(24, 3));
    ASSERT_TRUE(s.WaitFor("or press q or Ctrl-C"));
    EXPECT_NE(s.Row(3).find("quit"), std::string::npos) << s.Dump();
    s.SendKeys("C-c");
    // The closing lines wrap and scroll on so small a pane; the rest holds.
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_EQ(s.PaneTitle(), "the shell title");
    EXPECT_TRUE(s.TerminalRestored());
}

std::set<std::string> NamesIn(const std::string& dir) {
    std::set<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(dir, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error))
        names.insert(it->path().filename().string());
    return names;
}

int EntriesIn(const std::string& dir) { return int(NamesIn(dir).size()); }

// The names of F0 .. F<count - 1> missing from `dir`, for a message.
std::string MissingFiles(const std::string& dir, int count) {
    const std::set<std::string> names = NamesIn(dir);
    std::string missing;
    for (int f = 0; f < count; f++) {
        if (!names.count("F" + std::to_string(f))) missing += " F" + std::to_string(f);
    }
    return missing;
}

// A quit from the notice in the middle of a kill ends after the directory
// being removed: those not reached yet are whole, the kill went no further
// and the program ends as a quit does.
TEST(TerminalEndToEnd, AQuitDuringAKillEndsBetweenItsDirectories) {
    constexpr int Dirs = 1000, FilesEach = 100;
    FixtureDir fixture;
    for (int d = 0; d < Dirs; d++) {
        for (int f = 0; f < FilesEach; f++) fixture.File("BIG/D" + std::to_string(d) + "/F" + std::to_string(f), 0);
    }
    fixture.Text("KEEP/keep.txt", "not below the kill");
    const std::string big = fixture.Path() + "/BIG";
    for (int d = 0; d < Dirs; d++) {
        const std::string dir = big + "/D" + std::to_string(d);
        ASSERT_EQ(EntriesIn(dir), FilesEach) << "the fixture was not made whole: " << dir << " lacks"
                                             << MissingFiles(dir, FilesEach);
    }
    TmuxSession s;
    ASSERT_TRUE(s.Start(SetShellTitle + DorvaCommand("C:"), DriveOf(fixture), 80, 25));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    s.SendKeys("F");
    ASSERT_TRUE(s.WaitFor("- Enter Directory To Find -"));
    s.SendText("BIG");
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitUntilGone("- Enter Directory To Find -"));
    s.SendText("K*");
    ASSERT_TRUE(s.WaitFor("You are about to DELETE a lot of files!"));
    s.SendText("y");
    for (int i = 0; i < 4000 && EntriesIn(big) == Dirs; i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(s.Resize(60, 20));
    s.SendKeys("q");
    ExpectQuitLikeEsc(s, "during the kill");
    ASSERT_TRUE(std::filesystem::exists(big)) << "the kill was not stopped";
    const int left = EntriesIn(big);
    EXPECT_GT(left, 0);
    EXPECT_LT(left, Dirs);
    for (const auto& dir : std::filesystem::directory_iterator(big)) {
        EXPECT_EQ(EntriesIn(dir.path()), FilesEach) << dir.path() << " lacks" << MissingFiles(dir.path(), FilesEach);
    }
    EXPECT_EQ(HostFileText(fixture.Path() + "/KEEP/keep.txt"), "not below the kill");
}

// The same in the middle of a printout: it ends after the line being
// written, so the printer has whole lines only, and fewer than all.
TEST(TerminalEndToEnd, AQuitDuringAPrintoutEndsAfterALine) {
    constexpr int Dirs = 2000;
    FixtureDir fixture;
    for (int d = 0; d < Dirs; d++) fixture.Dir("D" + std::to_string(d));
    const std::string printed = fixture.Path() + "/printed.txt";
    std::map<std::string, std::string> env = DriveOf(fixture);
    // A printer that takes a line every few milliseconds: the printout
    // outlasts the resize.
    const std::string printer = fixture.Text("printer.sh", "while IFS= read -r l; do printf '%s\\n' \"$l\"; sleep 0.002; done > '" + printed + "'\n");
    env["DORVA_LPT1"] = "|sh " + printer;
    TmuxSession s;
    ASSERT_TRUE(s.Start(SetShellTitle + DorvaCommand("C:"), env, 80, 25));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    s.SendText("p");
    ASSERT_TRUE(s.WaitFor("--- Ready To Print ---"));
    s.SendKeys("Enter");
    for (int i = 0; i < 4000 && HostFileText(printed).empty(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(s.Resize(60, 20));
    s.SendKeys("q");
    ExpectQuitLikeEsc(s, "during the printout");
    // What was written reaches the printer; then nothing more comes.
    std::string text;
    for (int i = 0; i < 200; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::string now = HostFileText(printed);
        if (!now.empty() && now == text) break;
        text = now;
    }
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    const auto lines = std::count(text.begin(), text.end(), '\n');
    EXPECT_GT(lines, 0);
    EXPECT_LT(lines, Dirs) << "the printout was not stopped";
    EXPECT_EQ(text.find('\f'), std::string::npos);
}

// Beyond the 80 x 25 screen the terminal keeps its own colours (a light
// terminal shows no dark band there), on 256 and on 8 colours; the screen's
// own cells keep theirs.
TEST(TerminalEndToEnd, CellsOutsideTheScreenKeepTheTerminalsColours) {
    FixtureDir fixture;
    fixture.Dir("WORK");
    for (const char* term : {ColourTerm, "screen"}) {
        TmuxSession s;
        ASSERT_TRUE(s.Start(DorvaCommand("C:"), DriveOf(fixture), 100, 30, term));
        ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
        ASSERT_TRUE(s.WaitFor("└─ WORK"));
        std::vector<std::vector<TmuxCell>> cells = s.Cells();
        ASSERT_EQ(cells.size(), 30u);
        int painted = 0;
        for (int y = 1; y <= 30; y++) {
            for (int x = 1; x <= 100; x++) {
                const TmuxCell& c = cells[static_cast<size_t>(y - 1)][static_cast<size_t>(x - 1)];
                if (y <= 25 && x <= 80) {
                    painted += c.Bg != -1;
                } else if (y != 26 || x > 80) {  // row 26's note is not the terminal's
                    EXPECT_EQ(c.Bg, -1) << term << " at " << x << "," << y;
                    EXPECT_EQ(c.Fg, -1) << term << " at " << x << "," << y;
                }
            }
        }
        EXPECT_EQ(painted, 80 * 25) << term << "\n" << s.ScreenWithColours();
        s.SendKeys("Escape");
        EXPECT_EQ(s.WaitExit(), 0);
    }
}

TEST(TerminalEndToEnd, ControlBytesInABadDriveMapAreShownEscaped) {
    FixtureDir fixture;
    PlainRun run = RunWithoutTerminal({}, {{"DORVA_DRIVES", "C=" + fixture.Path() + "/\033[2J\033]2:x\007\nnext"}});
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Err.find("/\\033[2J\\033]2:x\\007\\012next\""), std::string::npos) << run.Err;
    for (char c : run.Err.substr(0, run.Err.size() - 1)) EXPECT_GE(static_cast<unsigned char>(c), 0x20) << run.Err;
    EXPECT_EQ(run.Err.back(), '\n');
}

}  // namespace
