#include "platform/process/exec.h"

#include "platform/console/console.h"
#include "platform/host/cp437.h"
#include "platform/console/terminal_signals.h"
#include "platform/dosfs/dosfiles.h"
#include "platform/host/exitchain.h"
#include "platform/host/hostfd.h"
#include "platform/process/commandscreen.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr int NotFound = 2, Denied = 5, NoRoom = 8;
// The screen is shown at most this often while output streams in.
constexpr int FrameMs = 16;
// Without a process descriptor, how often the end of the program is looked for.
constexpr int ExitPollMs = 20;
// How soon a process of the command that stopped is seen (a stop does not
// wake the process descriptor).
constexpr int StopPollMs = 100;

bool IsDosPath(const std::string& p) { return (p.size() >= 2 && p[1] == ':') || (!p.empty() && p[0] == '\\'); }

// 0 when `path` can be started, else the DOS error.
int CheckProgram(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? NotFound : Denied;
    if (!S_ISREG(st.st_mode) || ::access(path.c_str(), X_OK) != 0) return Denied;
    return 0;
}

std::vector<std::string> ChildEnvironment(const std::vector<std::string>* given) {
    std::vector<std::string> env;
    if (given) {
        env = *given;
    } else {
        for (char** e = environ; *e; e++) env.emplace_back(*e);
    }
    std::vector<std::string> out;
    for (const std::string& e : env) {
        // The terminal it gets is 80 x 25 and speaks xterm's language.
        if (e.rfind("TERM=", 0) == 0 || e.rfind("LINES=", 0) == 0 || e.rfind("COLUMNS=", 0) == 0 ||
            e.rfind("COLORTERM=", 0) == 0 || e.rfind("TERMCAP=", 0) == 0) {
            continue;
        }
        out.push_back(e);
    }
    out.emplace_back("TERM=xterm-256color");
    return out;
}

int OpenTerminal(int& master, std::string& slaveName) {
    int fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return NoRoom;
    char name[128];
    if (::grantpt(fd) != 0 || ::unlockpt(fd) != 0 || ::ptsname_r(fd, name, sizeof name) != 0) {
        ::close(fd);
        return NoRoom;
    }
    struct winsize size;
    std::memset(&size, 0, sizeof size);
    size.ws_row = ScreenRows;
    size.ws_col = ScreenColumns;
    ::ioctl(fd, TIOCSWINSZ, &size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    slaveName = name;
    master = fd;
    return 0;
}

int Spawn(const std::string& path, const std::vector<std::string>& args, const std::vector<std::string>& env,
          const std::string& slave, pid_t& child) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Opened after setsid, the terminal becomes the command's controlling
    // terminal: Ctrl-C typed in it interrupts the command's process group.
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigfillset(&defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::vector<std::string> argStore = args, envStore = env;
    std::vector<char*> argv, envp;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (std::string& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    int rc = ::posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc == 0) return 0;
    if (rc == ENOENT || rc == ENOTDIR) return NotFound;
    if (rc == EACCES || rc == ENOEXEC || rc == EPERM || rc == EISDIR) return Denied;
    return NoRoom;
}

// The state letter and the session of a process, from /proc/PID/stat
// ("PID (NAME) STATE PPID PGRP SESSION ..."; the name may hold blanks and
// parentheses, so the fields start after its last ')'). False when it is gone.
bool ReadProcessState(const char* pid, char& state, long& session) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%s/stat", pid);
    HostFd fd(::open(path, O_RDONLY | O_CLOEXEC));
    if (!fd) return false;
    char text[1024];
    ssize_t n = ::read(fd.Get(), text, sizeof text - 1);
    if (n <= 0) return false;
    text[n] = 0;
    const char* fields = std::strrchr(text, ')');
    long parent = 0, group = 0;
    return fields && std::sscanf(fields + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4;
}

// Nothing in the command's screen can continue a stopped process: no job
// control reaches into it and no key typed there does. So every process of
// the command's session that is stopped (its own process group or another,
// a grandchild, an orphan) is continued. A process a debugger holds
// (state 't') is the debugger's and stays.
void ContinueStoppedInSession(pid_t session) {
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return;
    while (dirent* entry = ::readdir(proc.get())) {
        const char* name = entry->d_name;
        if (*name < '1' || *name > '9' || std::strspn(name, "0123456789") != std::strlen(name)) continue;
        char state = 0;
        long sid = 0;
        if (!ReadProcessState(name, state, sid) || sid != session || state != 'T') continue;
        // Pinned first, then looked at again: should the number have been
        // given to another process meanwhile, the signal goes to none.
        pid_t pid = pid_t(std::atol(name));
        HostFd pinned(int(::syscall(SYS_pidfd_open, pid, 0)));
        if (!ReadProcessState(name, state, sid) || sid != session || state != 'T') continue;
        if (pinned) {
            ::syscall(SYS_pidfd_send_signal, pinned.Get(), SIGCONT, nullptr, 0);
        } else {
            ::kill(pid, SIGCONT);
        }
    }
}

void WriteSome(int fd, std::string& out) {
    while (!out.empty()) {
        ssize_t n = ::write(fd, out.data(), out.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN) out.clear();  // the command is gone: its keys with it
            return;
        }
        out.erase(0, size_t(n));
    }
}

// Reads what the command wrote. False when its side is closed for good.
bool ReadOutput(int fd, CommandScreen& screen) {
    char buffer[16384];
    for (int rounds = 0; rounds < 16; rounds++) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            screen.Feed(buffer, size_t(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
    return true;
}

// The keys typed while the command runs go to it.
void PassKeys(CommandScreen& screen) {
    ConsoleBackEnd* keys = ConBackEnd();
    while (keys->KeyWaiting()) {
        uint8_t first = keys->ReadKeyByte();
        uint8_t scan = first == 0 ? keys->ReadKeyByte() : 0;
        screen.Key(first, scan);
    }
}

long MsSince(std::chrono::steady_clock::time_point t) {
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t).count());
}

void Show(CommandScreen& screen) {
    screen.Draw();
    ConPresent();
}

// Runs until the command has ended, showing its screen and passing keys.
void RunInTerminal(pid_t child, int master, CommandScreen& screen) {
    HostFd process(int(::syscall(SYS_pidfd_open, child, 0)));
    int input = ConBackEnd() ? ConBackEnd()->InputDescriptor() : -1;
    bool masterOpen = true;
    std::string toCommand;
    auto shown = std::chrono::steady_clock::now();
    auto stopsLooked = shown;
    for (;;) {
        int status = 0;
        pid_t done = ::waitpid(child, &status, WNOHANG | WUNTRACED);
        if (done == child && WIFSTOPPED(status)) {
            // No job control inside this screen: nothing could ever
            // continue it, so it goes on at once (as a Ctrl-Z typed to it
            // is discarded). Its whole group: the command leads it.
            ::kill(-child, SIGCONT);
            continue;
        }
        if (done == child || (done < 0 && errno == ECHILD)) break;
        // The stops of the session's other processes are not reported to
        // us: they are looked for, as often as the command's own end is.
        if (MsSince(stopsLooked) >= StopPollMs) {
            ContinueStoppedInSession(child);
            stopsLooked = std::chrono::steady_clock::now();
        }

        pollfd fds[4];
        int n = 0;
        int masterAt = -1, inputAt = -1;
        if (masterOpen) {
            masterAt = n;
            fds[n++] = {master, short(POLLIN | (toCommand.empty() ? 0 : POLLOUT)), 0};
        }
        if (input >= 0) {
            inputAt = n;
            fds[n++] = {input, POLLIN, 0};
        }
        if (process.Get() >= 0) fds[n++] = {process.Get(), POLLIN, 0};
        // A signal may be handled on another thread: its wake ends the poll.
        int wakeAt = SignalWakeFd() >= 0 ? n : -1;
        if (wakeAt >= 0) fds[n++] = {SignalWakeFd(), POLLIN, 0};
        int timeout = process.Get() >= 0 ? StopPollMs : ExitPollMs;
        if (screen.Changed()) {
            long wait = FrameMs - MsSince(shown);
            timeout = wait < 0 ? 0 : (timeout < 0 || wait < timeout ? int(wait) : timeout);
        }
        int ready = ::poll(fds, nfds_t(n), timeout);
        if (NotedEndingSignal()) {
            // The program ends: the command is hung up, as by a terminal
            // that closes, and continued should it be stopped; nothing
            // waits for it.
            ::kill(-child, SIGHUP);
            ::kill(-child, SIGCONT);
            ContinueStoppedInSession(child);
            EndIfSignalled();
        }
        if (masterAt >= 0 && ready > 0 && (fds[masterAt].revents & (POLLIN | POLLHUP | POLLERR))) {
            masterOpen = ReadOutput(master, screen);
        }
        // After an interruption too: a resize of the program's own terminal
        // arrives among the keys.
        bool woken = ready < 0 || (wakeAt >= 0 && (fds[wakeAt].revents & POLLIN));
        if (woken) DrainSignalWake();
        if (inputAt >= 0 && (woken || (fds[inputAt].revents & POLLIN))) PassKeys(screen);
        std::string typed = screen.TakeOutput();
        toCommand += typed;
        if (masterOpen && !toCommand.empty()) WriteSome(master, toCommand);
        if (screen.Changed() && MsSince(shown) >= FrameMs) {
            Show(screen);
            shown = std::chrono::steady_clock::now();
        }
    }
    // What the command left behind in its session goes on too (its end
    // hangs up the terminal's foreground only).
    ContinueStoppedInSession(child);
    if (masterOpen) ReadOutput(master, screen);
    Show(screen);
}

}  // namespace

std::vector<std::string> ExecArguments(const std::string& program, const std::string& tail) {
    std::vector<std::string> args{program};
    size_t at = 0;
    while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t')) at++;
    if (at + 1 < tail.size() && tail[at] == '/' && (tail[at + 1] == 'C' || tail[at + 1] == 'c') &&
        (at + 2 == tail.size() || tail[at + 2] == ' ' || tail[at + 2] == '\t')) {
        args.push_back("-c");
        args.push_back(at + 3 <= tail.size() ? tail.substr(at + 3) : std::string());
        return args;
    }
    while (at < tail.size()) {
        size_t end = tail.find_first_of(" \t", at);
        if (end == std::string::npos) end = tail.size();
        args.push_back(tail.substr(at, end - at));
        at = tail.find_first_not_of(" \t", end);
        if (at == std::string::npos) break;
    }
    return args;
}

int DosExec(const std::string& program, const ExecParameterBlock& block) {
    std::string path = IsDosPath(program) ? DosHostPath(program) : Cp437ToUtf8(program, false);
    if (path.empty()) return NotFound;
    if (int rc = CheckProgram(path)) return rc;
    std::string tail;
    if (block.CommandTail) tail.assign(reinterpret_cast<const char*>(block.CommandTail) + 1, block.CommandTail[0]);
    std::vector<std::string> args;
    for (const std::string& a : ExecArguments(Cp437ToUtf8(program, false), tail)) {
        args.push_back(args.empty() ? path : Cp437ToUtf8(a, false));
    }

    int masterFd = -1;
    std::string slave;
    if (int rc = OpenTerminal(masterFd, slave)) return rc;
    HostFd master(masterFd);
    // Held open here as well, so the terminal never looks hung up before
    // the command has opened its side or after it closed it; the end of
    // the run is the end of the command's process.
    HostFd slaveHeld(::open(slave.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    CommandScreen screen;
    pid_t child = -1;
    if (int rc = Spawn(path, args, ChildEnvironment(block.Environment), slave, child)) return rc;
    RunInTerminal(child, master.Get(), screen);
    return 0;
}
