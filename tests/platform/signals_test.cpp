// The signal handlers, each run in a child process of its own: an ending
// is only noted (the exit chain runs later, from the program's flow, and
// the program then dies of that signal); a crash gives the terminal back
// with what was prepared and removes the file named for it, without the
// exit chain; a stop undone before it takes effect does not stop.
#include "support/headless_console.h"
#include "platform/console/terminal_signals.h"
#include "platform/process/exec.h"
#include "platform/host/exitchain.h"
#include "platform/dosfs/readahead.h"
#include "platform/host/hostmount.h"
#include "support/getdents_seam.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_NOMACROS 1
#include <curses.h>
#include <term.h>

namespace {

struct ChildRun {
    int Status = 0;   // as waitpid gives it
    std::string Err;  // what the child wrote to standard error
    int Stops = 0;    // how often it was seen stopped
};

// Runs `body` in a child whose standard error comes back; the child leaves
// with exit code 0 when the body returns. Each time it stops it is counted
// and continued.
ChildRun InChild(const std::function<void()>& body) {
    ChildRun run;
    int err[2];
    if (pipe(err) != 0) return run;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(err[1], 2);
        close(err[0]);
        close(err[1]);
        body();
        _exit(0);
    }
    close(err[1]);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (WIFSTOPPED(status)) {
            run.Stops++;
            kill(pid, SIGCONT);
            continue;
        }
        run.Status = status;
        break;
    }
    char buffer[512];
    ssize_t n;
    while ((n = read(err[0], buffer, sizeof buffer)) > 0) run.Err.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    return run;
}

void Say(const char* text) { (void)!write(2, text, std::strlen(text)); }

void SayExitChain() { Say("exit chain\n"); }

bool WakeReadable() {
    struct pollfd p = {SignalWakeFd(), POLLIN, 0};
    return SignalWakeFd() >= 0 && poll(&p, 1, 0) == 1;
}

class EndingNote : public testing::TestWithParam<int> {};

TEST_P(EndingNote, IsOnlyNotedAndEndsTheProgramFromItsFlowWithTheSameSignal) {
    const int sig = GetParam();
    ChildRun run = InChild([sig] {
        CatchTerminalSignals();
        AddExitHandler(SayExitChain);
        raise(sig);
        // Still here, nothing ended yet: the note and the wake are all.
        if (NotedEndingSignal() == sig && WakeReadable()) Say("noted and woken\n");
        // A second ending is noted too but the first one counts.
        raise(SIGTERM);
        EndIfSignalled();
        Say("not ended\n");
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
    EXPECT_EQ(WTERMSIG(run.Status), sig);
    EXPECT_EQ(run.Err, "noted and woken\nexit chain\n");
}

std::string SignalName(const testing::TestParamInfo<int>& info) {
    if (info.param >= SIGRTMIN) return "RT" + std::to_string(info.param - SIGRTMIN);
    const char* name = sigabbrev_np(info.param);
    return name ? name : std::to_string(info.param);
}

INSTANTIATE_TEST_SUITE_P(Endings, EndingNote,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGUSR1, SIGALRM, SIGXFSZ,
                                         SIGRTMIN + 1),
                         SignalName);

TEST(EndingNote, TheEndThroughTheExitChainDiesOfANotedSignal) {
    ChildRun run = InChild([] {
        CatchTerminalSignals();
        AddExitHandler(SayExitChain);
        raise(SIGHUP);
        TerminateProgram(0);
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
    EXPECT_EQ(WTERMSIG(run.Status), SIGHUP);
    EXPECT_EQ(run.Err, "exit chain\n");
}

// A quit asked for where no key reaches the program ends it from its flow,
// at the next place an ending signal would: with the closing lines (whose
// own presents do not start them again) and exit code 0; an ending signal
// noted as well still wins, without the closing lines.
TEST(QuitNote, EndsFromTheFlowWithTheClosingLinesAndCodeZero) {
    const struct {
        int AlsoSignal;  // 0 for none
        int Signal;      // what the child dies of, 0 for a plain exit
        int Code;
        const char* Err;
    } cases[] = {
        {0, 0, 0, "noted\nclosing\nexit chain\n"},
        {SIGTERM, SIGTERM, 0, "noted\nexit chain\n"},
    };
    for (const auto& c : cases) {
        ChildRun run = InChild([&c] {
            CatchTerminalSignals();
            AddExitHandler(SayExitChain);
            SetQuitEnding([] {
                Say("closing\n");
                EndIfSignalled();  // as a present inside the closing lines does
            });
            EndIfSignalled();  // nothing noted: goes on
            NoteQuit();
            if (QuitNoted()) Say("noted\n");
            if (c.AlsoSignal) raise(c.AlsoSignal);
            EndIfSignalled();
            Say("not ended\n");
            _exit(3);
        });
        if (c.Signal) {
            ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
            EXPECT_EQ(WTERMSIG(run.Status), c.Signal);
        } else {
            ASSERT_TRUE(WIFEXITED(run.Status)) << run.Err;
            EXPECT_EQ(WEXITSTATUS(run.Status), c.Code);
        }
        EXPECT_EQ(run.Err, c.Err) << c.AlsoSignal;
    }
}

// The process state letter of /proc/PID/stat; 0 when it is gone.
char StateOf(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Terminated while a shell command runs (the command sends the signal
// itself, then would sleep for long): the wait on it ends the program at
// once, and the command is hung up rather than left running.
TEST(EndingNote, EndsTheProgramFromTheWaitOnAShellCommandAndHangsTheCommandUp) {
    TempTree tree;
    const std::string pidFile = tree.Root() + "/command.pid";
    ChildRun run = InChild([&pidFile] {
        CatchTerminalSignals();
        AddExitHandler(SayExitChain);
        HeadlessConsole screen;
        std::string tail = "/C echo $$ > '" + pidFile + "'; kill -TERM $PPID; exec sleep 60";
        std::vector<uint8_t> t{static_cast<uint8_t>(tail.size())};
        t.insert(t.end(), tail.begin(), tail.end());
        t.push_back('\r');
        ExecParameterBlock block;
        block.CommandTail = t.data();
        DosExec("/bin/sh", block);
        Say("the command ended\n");
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
    EXPECT_EQ(WTERMSIG(run.Status), SIGTERM);
    EXPECT_EQ(run.Err, "exit chain\n");
    int command = std::atoi(HostFileText(pidFile).c_str());
    ASSERT_GT(command, 0);
    // Gone, or a zombie that no one has reaped yet; never still asleep.
    char state = StateOf(command);
    for (int i = 0; i < 400 && state != 0 && state != 'Z'; i++) {
        usleep(5000);
        state = StateOf(command);
    }
    EXPECT_TRUE(state == 0 || state == 'Z') << "the command is still there: " << state;
    if (state != 0 && state != 'Z') kill(command, SIGKILL);
}

// A terminal (a pseudo-terminal here) that the crash must give back: its
// modes were cooked when kept and are raw when the crash comes.
struct CrashScene {
    int Master = -1, Slave = -1;
    struct termios Cooked;
    std::string SwapFile;
};

// In the child: the program's handlers, the terminal kept cooked for the
// crash, what the crash must send, a SayExitChain handler that must not run.
void ArmCrashRestore(const CrashScene& scene) {
    CatchTerminalSignals();
    AddExitHandler(SayExitChain);
    int error = 0;
    if (setupterm("xterm-256color", scene.Slave, &error) != 0) _exit(3);
    KeepTerminalModesForCrash(scene.Slave);
    PrepareCrashRestore("<shape>");
    SetCrashRestoreTitle("<title>");
}

// In the child: the terminal raw, as the program runs it.
void MakeRaw(const CrashScene& scene) {
    struct termios raw = scene.Cooked;
    cfmakeraw(&raw);
    tcsetattr(scene.Slave, TCSANOW, &raw);
}

// After the child: its modes are the cooked ones again; gives what was sent
// to the terminal.
std::string ModesBackAndSent(const CrashScene& scene) {
    struct termios after;
    EXPECT_EQ(tcgetattr(scene.Slave, &after), 0);
    EXPECT_EQ(after.c_lflag, scene.Cooked.c_lflag);
    EXPECT_EQ(after.c_iflag, scene.Cooked.c_iflag);
    EXPECT_EQ(after.c_oflag, scene.Cooked.c_oflag);
    fcntl(scene.Master, F_SETFL, O_NONBLOCK);
    std::string sent;
    char buffer[512];
    ssize_t n;
    while ((n = read(scene.Master, buffer, sizeof buffer)) > 0) sent.append(buffer, static_cast<size_t>(n));
    return sent;
}

class CrashSignal : public testing::TestWithParam<int> {};

TEST_P(CrashSignal, GivesTheTerminalBackRemovesTheSwapFileAndDiesWithoutTheExitChain) {
    const int sig = GetParam();
    TempTree tree;
    CrashScene scene;
    ASSERT_EQ(openpty(&scene.Master, &scene.Slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(scene.Slave, &scene.Cooked), 0);
    ASSERT_TRUE(scene.Cooked.c_lflag & ICANON);
    scene.SwapFile = tree.File("DORVA1.$$$", 100);

    ChildRun run = InChild([&scene, sig] {
        ArmCrashRestore(scene);
        struct stat made;
        if (stat(scene.SwapFile.c_str(), &made) != 0) _exit(4);
        SetCrashUnlink(AT_FDCWD, scene.SwapFile.c_str(), made.st_dev, made.st_ino);
        MakeRaw(scene);
        if (sig == SIGSEGV) {
            volatile uintptr_t nowhere = 16;  // not null (the sanitizer's own check) and unknown to the compiler
            *reinterpret_cast<volatile int*>(nowhere) = 1;  // a real fault
        } else if (sig == SIGABRT) {
            std::abort();
        } else {
            raise(sig);
        }
        Say("went on\n");
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
    EXPECT_EQ(WTERMSIG(run.Status), sig);
    EXPECT_EQ(run.Err.find("exit chain"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.find("went on"), std::string::npos) << run.Err;

    // sgr0, then the cursor shape, cnorm, rmkx, rmcup; the title last.
    std::string sent = ModesBackAndSent(scene);
    int error = 0;
    ASSERT_EQ(setupterm("xterm-256color", scene.Slave, &error), 0);
    std::string expected;
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        expected += tigetstr(const_cast<char*>(name));
        if (expected.size() && std::strcmp(name, "sgr0") == 0) expected += "<shape>";
    }
    TERMINAL* looked = set_curterm(nullptr);
    del_curterm(looked);
    EXPECT_EQ(sent, expected + "<title>");
    EXPECT_NE(sent.find("\033[?1049l"), std::string::npos) << "the alternate screen is left";
    struct stat st;
    EXPECT_NE(stat(scene.SwapFile.c_str(), &st), 0) << "the swap file is still there";
    close(scene.Master);
    close(scene.Slave);
}

// A fault on a read-ahead worker (a getdents call there writes where
// nothing is mapped) runs the same crash path as one on the main thread:
// the terminal's modes and screen come back and the program dies of it.
TEST(WorkerCrash, GivesTheTerminalBackAsOnTheMainThread) {
    TempTree tree;
    for (int i = 0; i < 3000; i++) tree.File("d" + std::to_string(i) + "/f", 1);
    CrashScene scene;
    ASSERT_EQ(openpty(&scene.Master, &scene.Slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(scene.Slave, &scene.Cooked), 0);
    std::string root = tree.Root();
    ChildRun run = InChild([&scene, root] {
        ArmCrashRestore(scene);
        MakeRaw(scene);
        int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) _exit(4);
        HostMount mount = MountOfFd(fd);
        FaultGetdentsOffMainThread();
        ReadAheadSettings settings;
        settings.Workers = 2;
        ReadAhead ahead(HostFd(fd), mount, settings);
        usleep(50000);  // the workers take the root and its first subdirectories
        TreeDir dir;
        SeenAs seen;
        while (ahead.Next(dir, seen)) {
        }
        Say("went on\n");
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << "no fault on a worker, or it was not fatal: " << run.Err;
    EXPECT_EQ(WTERMSIG(run.Status), SIGSEGV);
    EXPECT_EQ(run.Err.find("exit chain"), std::string::npos) << run.Err;
    std::string sent = ModesBackAndSent(scene);
    EXPECT_NE(sent.find("\033[?1049l"), std::string::npos) << "the alternate screen is left";
    EXPECT_NE(sent.find("<title>"), std::string::npos) << "the title is given back";
    close(scene.Master);
    close(scene.Slave);
}

// A crash removes the swap file only while its name is still that file: a
// file put under the name meanwhile stays.
TEST(CrashUnlink, KeepsANameThatNamesAnotherFileNow) {
    TempTree tree;
    std::string path = tree.File("DORVA1.$$$", 100);
    struct stat made;
    ASSERT_EQ(stat(path.c_str(), &made), 0);
    tree.FileText("keep.txt", "mine");  // made while the swap file lives: another inode
    ASSERT_EQ(rename((tree.Root() + "/keep.txt").c_str(), path.c_str()), 0);
    struct stat now;
    ASSERT_EQ(stat(path.c_str(), &now), 0);
    ASSERT_NE(now.st_ino, made.st_ino);
    ChildRun run = InChild([&] {
        CatchTerminalSignals();
        SetCrashUnlink(AT_FDCWD, path.c_str(), made.st_dev, made.st_ino);
        raise(SIGSEGV);
    });
    ASSERT_TRUE(WIFSIGNALED(run.Status)) << run.Err;
    EXPECT_EQ(HostFileText(path), "mine");
}

INSTANTIATE_TEST_SUITE_P(Crashes, CrashSignal,
                         testing::Values(SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS), SignalName);

// In a process group of its own under the test process, a stop takes
// effect (the group is not orphaned) and the parent sees it.
void OwnGroup() { setpgid(0, 0); }

TEST(StopLikeTheDefault, StopsUntilContinued) {
    ChildRun run = InChild([] {
        OwnGroup();
        CatchTerminalSignals();
        raise(SIGTSTP);
        if (TakeStopNote()) StopLikeTheDefault();
        Say("continued\n");
    });
    EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Err;
    EXPECT_EQ(run.Err, "continued\n");
    EXPECT_EQ(run.Stops, 1);
}

// The whole job was stopped and continued again (fg) before the program
// came to act on the stop: it must not stop now, no one would continue it.
TEST(StopLikeTheDefault, AStopUndoneBeforeItTookEffectDoesNotStop) {
    ChildRun run = InChild([] {
        OwnGroup();
        CatchTerminalSignals();
        raise(SIGTSTP);
        raise(SIGCONT);
        if (TakeStopNote()) StopLikeTheDefault();
        Say("went on\n");
    });
    EXPECT_TRUE(WIFEXITED(run.Status) && WEXITSTATUS(run.Status) == 0) << run.Err;
    EXPECT_EQ(run.Err, "went on\n");
    EXPECT_EQ(run.Stops, 0);
}

}  // namespace
