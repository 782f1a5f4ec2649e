// The terminal always comes back: after each signal whose default action
// ends the program, after a terminating signal in the middle of a long scan
// or a kill, after a stop while the program is ending, and after a stop
// and continue while the report is shown, also a stop sent to the whole
// job that its shell undoes with fg.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SmallDrive {
    SmallDrive() {
        Fixture.Dir("WORK/SRC");
        Fixture.File("WORK/notes.txt", 100);
        Env["DORVA_DRIVES"] = "C=" + Fixture.Path();
    }
    FixtureDir Fixture;
    std::map<std::string, std::string> Env;
};

// No core files from the signals that dump one.
std::string Command(const std::string& arguments) { return "ulimit -c 0; " + DorvaCommand(arguments); }

// The one process the command runs; -1 (and a failure) otherwise.
int TheProgram(const TmuxSession& s) {
    std::vector<int> pids = s.ProgramPids();
    EXPECT_EQ(pids.size(), 1u);
    return pids.size() == 1 ? pids[0] : -1;
}

// The state letter of /proc/PID/stat ('T' when stopped).
char ProcessState(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool WaitForState(int pid, char state) {
    for (int i = 0; i < 400; i++) {
        if (ProcessState(pid) == state) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, GivesTheTerminalBackAndEndsWith128PlusItsNumber) {
    const int sig = GetParam();
    SmallDrive drive;
    TmuxSession s;
    ASSERT_TRUE(s.Start(Command("C:"), drive.Env));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    ASSERT_TRUE(s.AlternateScreenOn());
    ASSERT_TRUE(s.Signal(sig));
    EXPECT_EQ(s.WaitExit(), 128 + sig);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
    EXPECT_FALSE(s.AlternateScreenOn());
}

std::string SignalName(const testing::TestParamInfo<int>& info) {
    if (info.param >= SIGRTMIN) return "RT" + std::to_string(info.param - SIGRTMIN);
    const char* name = sigabbrev_np(info.param);
    return name ? name : std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(EachOne, EndingSignal,
                         testing::Values(SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1,
                                         SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                         SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSYS, SIGRTMIN, SIGRTMAX),
                         SignalName);

// Swap files of the program anywhere below `root`.
int SwapFilesBelow(const std::string& root) {
    int found = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.rfind("DORVA", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".$$$") found++;
    }
    return found;
}

// Every path below `root`, relative, sorted.
std::vector<std::string> PathsBelow(const std::string& root) {
    std::vector<std::string> paths;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        paths.push_back(std::filesystem::relative(it->path(), root).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// Held stopped, the program is caught in the middle of what it shows; the
// terminating signal then comes while it is stopped and is taken as it
// goes on. It ends by that signal at its next step, with the terminal given
// back and no swap file left.
void TerminateWhileStopped(TmuxSession& s, int pid) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_EQ(s.WaitExit(5000), 128 + SIGTERM);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
    EXPECT_FALSE(s.AlternateScreenOn());
}

// A scan of a big drive, stopped while it scans; `caught` false when the
// scan was over before the stop landed (the machine was quicker).
void TerminateOneScan(bool& caught) {
    FixtureDir fixture;
    for (int i = 0; i < 20000; i++) fixture.Dir("D" + std::to_string(i / 100) + "/E" + std::to_string(i % 100));
    TmuxSession s;
    ASSERT_TRUE(s.Start(Command("C:"), {{"DORVA_DRIVES", "C=" + fixture.Path()}}));
    ASSERT_TRUE(s.WaitFor("Scanning file and directory structure on C:"));
    int pid = TheProgram(s);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitForState(pid, 'T'));
    caught = s.ScreenText().find("Report For Drive C:") == std::string::npos;
    if (!caught) return;
    TerminateWhileStopped(s, pid);
    EXPECT_EQ(SwapFilesBelow(fixture.Path()), 0);
}

TEST(EndingDuringWork, TerminatedInTheMiddleOfALongScan) {
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught && !HasFatalFailure(); attempt++) TerminateOneScan(caught);
    EXPECT_TRUE(caught) << "the scan was over before it could be stopped, five times";
}

// Only the confirmed subtree loses anything: what is gone of the drive
// lay below it, and part of it is still there.
void TerminateOneKill(bool& caught) {
    FixtureDir fixture;
    fixture.Text("KEEP/NOTES.TXT", "kept");
    fixture.Text("KEEP/SUB/MORE.TXT", "kept too");
    for (int i = 0; i < 6000; i++) fixture.Text("BIG/D" + std::to_string(i) + "/F.TXT", "x");
    const std::vector<std::string> before = PathsBelow(fixture.Path());
    TmuxSession s;
    ASSERT_TRUE(s.Start(Command("C:"), {{"DORVA_DRIVES", "C=" + fixture.Path()}}));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    s.SendKeys("Down Down");  // from the line above ROOT to \BIG
    s.SendText("k");
    ASSERT_TRUE(s.WaitFor("About to DELETE C:\\BIG"));
    s.SendText("*");
    ASSERT_TRUE(s.WaitFor("You are about to DELETE a lot of files!"));
    s.SendText("y");
    // Caught once the delete is under way.
    ASSERT_TRUE(s.WaitFor([&](const TmuxSession&) { return PathsBelow(fixture.Path()).size() < before.size(); },
                          "the first deletion"));
    int pid = TheProgram(s);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitForState(pid, 'T'));
    caught = std::filesystem::exists(fixture.Path() + "/BIG");
    if (!caught) return;
    TerminateWhileStopped(s, pid);
    EXPECT_EQ(SwapFilesBelow(fixture.Path()), 0);
    const std::vector<std::string> after = PathsBelow(fixture.Path());
    EXPECT_TRUE(std::filesystem::exists(fixture.Path() + "/BIG")) << "the kill went on to its end";
    for (const std::string& p : before) {
        bool kept = std::binary_search(after.begin(), after.end(), p);
        if (!kept) {
            EXPECT_EQ(p.rfind("BIG/", 0), 0u) << p << " is gone";
        }
    }
    for (const std::string& p : after) EXPECT_TRUE(std::binary_search(before.begin(), before.end(), p)) << p;
}

TEST(EndingDuringWork, TerminatedInTheMiddleOfAKill) {
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught && !HasFatalFailure(); attempt++) TerminateOneKill(caught);
    EXPECT_TRUE(caught) << "the kill was over before it could be stopped, five times";
}

// Ctrl-Z while the program ends (after it gave the screen back, before it
// is gone) must leave the terminal given back: nothing may take it again.
void StopWhileEnding(bool& caught) {
    SmallDrive drive;
    // The sanitizer's leak check at exit stops the world with ptrace, and a
    // stop that lands in it leaves the tested build spinning: no program of
    // ours runs then, so this test goes without it.
    drive.Env["ASAN_OPTIONS"] = "detect_leaks=0";
    TmuxSession s;
    ASSERT_TRUE(s.Start(Command("C:"), drive.Env));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    int pid = TheProgram(s);
    ASSERT_GT(pid, 0);
    int tty = open(s.PaneTty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(tty, 0);
    s.SendKeys("Escape");
    // The moment the terminal is cooked again the ending has given it back:
    // the stop comes then, as a Ctrl-Z typed at that moment would.
    bool stopSent = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        struct termios modes;
        if (tcgetattr(tty, &modes) == 0 && (modes.c_lflag & ICANON)) {
            stopSent = kill(pid, SIGTSTP) == 0;
            break;
        }
    }
    close(tty);
    // A loaded machine may see the program gone before the stop is sent.
    caught = stopSent;
    if (!caught) return;
    kill(pid, SIGCONT);  // as the shell's fg would, if it stopped
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
    EXPECT_FALSE(s.AlternateScreenOn());
    EXPECT_NE(s.ScreenText().find("Dorvarium (DORVA)   Version 2.4"), std::string::npos) << s.Dump();
}

TEST(StopEndToEnd, AStopWhileEndingLeavesTheTerminalGivenBack) {
    bool caught = false;
    for (int attempt = 0; attempt < 5 && !caught && !HasFatalFailure(); attempt++) StopWhileEnding(caught);
    EXPECT_TRUE(caught) << "the program ended before the stop could be sent, five times";
}

// Stopped from outside (SIGSTOP, which it cannot see coming), the program
// finds the terminal as a shell left it: cooked, out of keypad mode, with
// the shell's text on screen. Continued, it sets all of that up again.
TEST(StopEndToEnd, ContinuedAfterAStopItTakesTheTerminalAgain) {
    SmallDrive drive;
    TmuxSession s;
    ASSERT_TRUE(s.Start(Command("C:"), drive.Env));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.KeypadOn(); }, "the keypad mode"));
    int pid = TheProgram(s);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(kill(pid, SIGSTOP), 0);
    ASSERT_TRUE(WaitForState(pid, 'T'));

    int tty = open(s.PaneTty().c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(tty, 0);
    struct termios modes;
    ASSERT_EQ(tcgetattr(tty, &modes), 0);
    modes.c_lflag |= ICANON | ECHO | ISIG;
    modes.c_iflag |= ICRNL;
    ASSERT_EQ(tcsetattr(tty, TCSANOW, &modes), 0);
    const char shell[] = "\033[?1l\033>\033[H\033[2Jshell$ ";
    ASSERT_EQ(write(tty, shell, sizeof shell - 1), static_cast<ssize_t>(sizeof shell - 1));
    ASSERT_TRUE(s.WaitFor("shell$"));
    ASSERT_FALSE(s.KeypadOn());

    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.KeypadOn(); }, "the keypad mode again", 5000));
    EXPECT_TRUE(s.WaitUntilGone("shell$", 5000));
    EXPECT_NE(s.ScreenText().find("Report For Drive C:"), std::string::npos) << s.Dump();
    ASSERT_EQ(tcgetattr(tty, &modes), 0);
    close(tty);
    EXPECT_FALSE(modes.c_lflag & (ICANON | ECHO)) << "the terminal is still cooked";
    // Keys arrive one by one again: Esc alone ends the program.
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(5000), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
}

// The process of `pid`'s stat line: its field after the command's name
// (1 = the state, 6 = the terminal's foreground process group).
long StatField(int pid, int field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    size_t close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string word;
    for (int i = 1; i <= field && rest >> word; i++) {
        if (i == field) return word.size() == 1 && !std::isdigit(static_cast<unsigned char>(word[0])) ? word[0] : std::atol(word.c_str());
    }
    return -1;
}

// The first process named `name` among `pid` and what it started, at any depth.
int FindBelow(int pid, const std::string& name) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string own;
    comm >> own;
    if (own == name) return pid;
    std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    int child = 0;
    while (children >> child) {
        int found = FindBelow(child, name);
        if (found > 0) return found;
    }
    return -1;
}

// Stopped by SIGTSTP under a shell with job control, the program gives the
// terminal back for as long as the stop lasts, and takes it again at fg.
TEST(StopEndToEnd, AStopUnderJobControlGivesTheTerminalBackUntilFg) {
    SmallDrive drive;
    TmuxSession s;
    // The shell continues the program once a line is typed to it.
    ASSERT_TRUE(s.Start("set -m; " + Command("C:") + "; echo \"stopped $?\"; read line; fg", drive.Env));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    int pid = -1;
    for (int p : s.ProgramPids()) {
        std::ifstream comm("/proc/" + std::to_string(p) + "/comm");
        std::string name;
        comm >> name;
        if (name == "dorva") pid = p;
    }
    ASSERT_GT(pid, 0) << "the program's process";
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_TRUE(s.WaitFor("stopped 148"));
    EXPECT_EQ(ProcessState(pid), 'T');
    EXPECT_FALSE(s.AlternateScreenOn());
    EXPECT_FALSE(s.KeypadOn());
    s.SendKeys("Enter");
    // fg continues it: the report again, keys read one by one.
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.AlternateScreenOn() && t.KeypadOn(); },
                          "the screen taken again"));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
}

// A stop sent to the whole job (the program and the shell that started it)
// stops the shell at once: the interactive shell takes the terminal back
// before the program has given it back, and the user's fg may come before
// the program has stopped. After each fg the program shows its screen and
// takes keys again, ten times in a row.
TEST(StopEndToEnd, AStopSentToTheWholeJobEndsWithTheProgramBackAtFgEveryTime) {
    SmallDrive drive;
    for (int i = 0; i < 30; i++) drive.Fixture.Dir("WORK/D" + std::to_string(i));
    drive.Env["DORVA_BIN"] = DorvaBinary();
    drive.Env["PS1"] = "shell$ ";
    TmuxSession s;
    ASSERT_TRUE(s.Start("ulimit -c 0; bash --norc --noprofile -i", drive.Env));
    ASSERT_TRUE(s.WaitFor("shell$"));
    s.SendText("sh -c '\"$DORVA_BIN\" C:; echo rc=$?'");
    s.SendKeys("Enter");
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    std::vector<int> shells = s.ProgramPids();
    ASSERT_EQ(shells.size(), 1u);
    const int bash = shells[0];
    const int pid = FindBelow(bash, "dorva");
    ASSERT_GT(pid, 0) << "the program's process";
    const int job = getpgid(pid);
    ASSERT_NE(job, getpgid(bash));
    for (int round = 1; round <= 10; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        ASSERT_EQ(kill(-job, SIGTSTP), 0);
        // The job is stopped once the shell has the terminal again.
        ASSERT_TRUE(s.WaitFor([&](const TmuxSession&) { return StatField(bash, 6) == getpgid(bash); },
                              "the shell holding the terminal"));
        s.SendText("fg");
        s.SendKeys("Enter");
        ASSERT_TRUE(s.WaitFor(
            [&](const TmuxSession& t) {
                return StatField(bash, 6) == job && StatField(pid, 1) != 'T' && t.AlternateScreenOn() &&
                       t.KeypadOn() && t.ScreenText().find("ESC-Quit") != std::string::npos;
            },
            "the program running with its screen again", 10000));
        // Keys reach it: End shows the report's end, Home its start again.
        if (round % 2) {
            s.SendKeys("End");
            ASSERT_TRUE(s.WaitFor("Free on drive", 10000));
        } else {
            s.SendKeys("Home");
            ASSERT_TRUE(s.WaitUntilGone("Free on drive", 10000));
        }
    }
    s.SendKeys("Escape");
    ASSERT_TRUE(s.WaitFor("rc=0"));
    s.SendText("exit");
    s.SendKeys("Enter");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
}

}  // namespace
