// The printer ports: devices, files and pipes into a command.
#include "platform/host/printerport.h"

#include "platform/host/cp437.h"
#include "platform/host/exitchain.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

int PrinterTimeoutMs = 20000;

namespace {

long long NowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Commands that were still running when their printout was closed: they
// are left to finish and reaped later, never killed (that could lose a job).
std::vector<pid_t>& Stragglers() {
    static std::vector<pid_t> pids;
    return pids;
}

// Pipes whose last write found no reader for PrinterTimeoutMs: the
// command behind one is not waited for again when it is closed.
std::vector<int>& Stalled() {
    static std::vector<int> fds;
    return fds;
}

bool TakeStalled(int fd) {
    std::vector<int>& fds = Stalled();
    for (size_t i = 0; i < fds.size(); i++) {
        if (fds[i] == fd) {
            fds[i] = fds.back();
            fds.pop_back();
            return true;
        }
    }
    return false;
}

void ReapStragglers() {
    std::vector<pid_t>& pids = Stragglers();
    for (size_t i = 0; i < pids.size();) {
        if (::waitpid(pids[i], nullptr, WNOHANG) != 0) {
            pids[i] = pids.back();
            pids.pop_back();
        } else {
            i++;
        }
    }
}

int OpenPipe(const std::string& command, PrinterStream& stream) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return PrinterNotReady;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The command's own output would land on the program's screen.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGQUIT);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    std::string line = command;
    char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), line.data(), nullptr};
    pid_t child;
    int rc = posix_spawn(&child, "/bin/sh", &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        return PrinterNotReady;
    }
    // Not blocking: a command that stops reading must not hang the program.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    stream.Fd = fds[1];
    stream.Child = child;
    return PrinterOk;
}

// Waits for the command behind a closed pipe, at most PrinterTimeoutMs.
int WaitForCommand(pid_t child) {
    long long until = NowMs() + PrinterTimeoutMs;
    for (;;) {
        int status = 0;
        pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? PrinterOk : PrinterWriteFault;
        if (r < 0 && errno != EINTR) return PrinterWriteFault;
        EndIfSignalled();
        if (NowMs() >= until) {
            Stragglers().push_back(child);
            return PrinterNotReady;
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace

bool ProgramOnPath(const std::string& program) {
    if (program.find('/') != std::string::npos) return ::access(program.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t i = 0;
    while (i <= dirs.size()) {
        size_t end = dirs.find(':', i);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(i, end - i);
        if (dir.empty()) dir.assign(1, '.');
        if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
        i = end + 1;
    }
    return false;
}

std::string PrinterTarget(int port) {
    const char* set = std::getenv(port == 1 ? "DORVA_LPT1" : "DORVA_LPT2");
    if (set && *set) return set;
    if (port == 1) return ProgramOnPath("lp") ? "|lp" : "/dev/lp0";
    return "/dev/lp1";
}

int OpenPrinter(int port, PrinterStream& stream) {
    stream = PrinterStream{};
    ReapStragglers();
    std::string target = PrinterTarget(port);
    if (target[0] == '|') return OpenPipe(target.substr(1), stream);
    // A device must be there already; a plain file is created or emptied.
    // Not blocking, so that a FIFO without a reader or a device that is
    // off line fails instead of hanging.
    struct stat st;
    int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISREG(st.st_mode)) flags |= O_TRUNC;
    } else if (target.rfind("/dev/", 0) != 0) {
        flags |= O_CREAT | O_TRUNC;
    } else {
        return PrinterNotReady;
    }
    int fd = ::open(target.c_str(), flags, 0666);
    if (fd < 0) return PrinterNotReady;
    stream.Fd = fd;
    return PrinterOk;
}

int WritePrinter(const PrinterStream& stream, const void* data, size_t count) {
    const char* bytes = static_cast<const char*>(data);
    if (stream.Child < 0) return WriteAll(stream.Fd, bytes, count);
    // A command reads UTF-8 text with line feeds.
    std::string text = Cp437ToUtf8(std::string(bytes, count), true);
    int rc = WriteAll(stream.Fd, text.data(), text.size());
    TakeStalled(stream.Fd);
    if (rc == PrinterNotReady) Stalled().push_back(stream.Fd);
    return rc;
}

int ClosePrinter(PrinterStream& stream) {
    int rc = PrinterOk;
    bool stalled = stream.Fd >= 0 && TakeStalled(stream.Fd);
    if (stream.Fd >= 0 && ::close(stream.Fd) != 0 && errno != EINTR) rc = PrinterWriteFault;
    if (stream.Child > 0 && stalled) {
        // It has not read for a whole timeout: it is left to itself.
        Stragglers().push_back(stream.Child);
        rc = PrinterNotReady;
    } else if (stream.Child > 0) {
        int waited = WaitForCommand(stream.Child);
        if (rc == PrinterOk) rc = waited;
    }
    stream = PrinterStream{};
    return rc;
}

int WriteAll(int fd, const char* data, size_t count) {
    sigset_t pipeSet, old;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &old);
    int rc = PrinterOk;
    while (count > 0) {
        ssize_t n = ::write(fd, data, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            struct pollfd p = {fd, POLLOUT, 0};
            int ready = ::poll(&p, 1, PrinterTimeoutMs);
            // An ending signal interrupts the wait: the program ends now,
            // not when the printer's time is up.
            if (ready < 0 && errno == EINTR) EndIfSignalled();
            if (ready > 0 || (ready < 0 && errno == EINTR)) continue;
            rc = PrinterNotReady;
            break;
        }
        if (n <= 0) {
            if (n < 0 && errno == EPIPE) {
                struct timespec zero = {0, 0};
                sigtimedwait(&pipeSet, nullptr, &zero);
            }
            rc = PrinterWriteFault;
            break;
        }
        data += n;
        count -= size_t(n);
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return rc;
}
