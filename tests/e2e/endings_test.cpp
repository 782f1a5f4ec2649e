// The terminal always comes back: after each signal whose default action
// ends the program, after a stop while the program is ending, and after a
// stop and continue while the report is shown.
#include "e2e/e2e_support.h"
#include "e2e/tmux_harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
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

// Ctrl-Z while the program ends (after it gave the screen back, before it
// is gone) must leave the terminal given back: nothing may take it again.
TEST(StopEndToEnd, AStopWhileEndingLeavesTheTerminalGivenBack) {
    SmallDrive drive;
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
    EXPECT_TRUE(stopSent) << "the program ended before the stop could be sent";
    kill(pid, SIGCONT);  // as the shell's fg would, if it stopped
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
    EXPECT_FALSE(s.AlternateScreenOn());
    EXPECT_NE(s.ScreenText().find("Dorvarium (DORVA)   Version 2.4"), std::string::npos) << s.Dump();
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

// Stopped by SIGTSTP under a shell with job control, the program gives the
// terminal back for as long as the stop lasts, and takes it again at fg.
TEST(StopEndToEnd, AStopUnderJobControlGivesTheTerminalBackUntilFg) {
    SmallDrive drive;
    TmuxSession s;
    ASSERT_TRUE(s.Start("set -m; " + Command("C:") + "; echo \"stopped $?\"; sleep 2; fg", drive.Env));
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
    // fg continues it: the report again, keys read one by one.
    ASSERT_TRUE(s.WaitFor([](const TmuxSession& t) { return t.AlternateScreenOn() && t.KeypadOn(); },
                          "the screen taken again"));
    ASSERT_TRUE(s.WaitFor("Report For Drive C:"));
    s.SendKeys("Escape");
    EXPECT_EQ(s.WaitExit(), 0);
    EXPECT_TRUE(s.TerminalRestored()) << s.SttyBefore() << "\n" << s.SttyAfter();
}

}  // namespace
