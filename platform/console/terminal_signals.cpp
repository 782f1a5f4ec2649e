#include "platform/console/terminal_signals.h"

#include "platform/host/exitchain.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#define NCURSES_NOMACROS 1
#include <curses.h>

namespace {

// Every signal whose default action ends the program and that it can go on
// from. The keyboard cannot send SIGINT or SIGQUIT in raw mode; sent from
// outside they end the program like SIGTERM.
const int FixedEndings[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// The program's own faults (and abort): nothing of it can be trusted to
// run on, the heap least of all.
const int Crashes[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

static_assert(std::atomic<int>::is_always_lock_free, "the notes are set inside signal handlers");

// Atomic, not just volatile: a handler may run on any of the program's
// threads (the read-ahead's workers too).
std::atomic<int> StopNote{0};
std::atomic<int> ContinueNote{0};
std::atomic<int> ResizeNote{0};
int WakePipe[2] = {-1, -1};

// What a crash gives back, all prepared before it is needed.
std::atomic<int> CrashArmed{0};
int CrashFd = -1;
struct termios CrashModes;
std::atomic<int> CrashModesKept{0};
char CrashBytes[512];
std::atomic<int> CrashBytesLength{0};
char CrashTitle[1024];
std::atomic<int> CrashTitleLength{0};
char CrashUnlink[4096];
int CrashUnlinkDir = -1;
dev_t CrashUnlinkDevice = 0;
ino_t CrashUnlinkIno = 0;
std::atomic<int> CrashUnlinkSet{0};

void SetAction(int sig, void (*handler)(int), int flags, bool blockOthers) {
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = handler;
    if (blockOthers) {
        sigfillset(&action.sa_mask);
    } else {
        sigemptyset(&action.sa_mask);
    }
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void Wake() {
    int saved = errno;
    char byte = 1;
    // A full pipe is awake already.
    if (WakePipe[1] >= 0 && write(WakePipe[1], &byte, 1) < 0) {
    }
    errno = saved;
}

// Calls that block are not restarted: whatever the program waits for, it
// comes back to look at the note.
void OnEndingSignal(int sig) {
    NoteEndingSignal(sig);
    Wake();
}

void WriteAll(int fd, const char* bytes, int length) {
    while (length > 0) {
        ssize_t n = write(fd, bytes, static_cast<size_t>(length));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        bytes += n;
        length -= static_cast<int>(n);
    }
}

// The thread whose fault gives the terminal back; 0 before any fault.
std::atomic<pid_t> CrashThread{0};

// Runs with every signal blocked, so a fault in here ends the program at
// once. Several threads may fault together (the read-ahead's workers run
// the same code): the first gives the terminal back and ends the program;
// the others wait for it instead of dying by the default action halfway
// through its restore.
void OnCrashSignal(int sig) {
    pid_t none = 0;
    if (!CrashThread.compare_exchange_strong(none, gettid())) {
        for (;;) pause();
    }
    if (CrashArmed.load()) {
        if (CrashFd >= 0) {
            WriteAll(CrashFd, CrashBytes, CrashBytesLength.load());
            WriteAll(CrashFd, CrashTitle, CrashTitleLength.load());
            if (CrashModesKept.load()) tcsetattr(CrashFd, TCSANOW, &CrashModes);
        }
    }
    if (CrashUnlinkSet.load()) {
        // Only while the name is still the file that was made.
        struct stat st;
        if (fstatat(CrashUnlinkDir, CrashUnlink, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_dev == CrashUnlinkDevice &&
            st.st_ino == CrashUnlinkIno) {
            unlinkat(CrashUnlinkDir, CrashUnlink, 0);
        }
    }
    // The default action again: sent once more and let through, the signal
    // ends the program here.
    SetAction(sig, SIG_DFL, 0, false);
    raise(sig);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    _exit(128 + sig);
}

void OnStop(int) {
    ContinueNote = 0;
    StopNote = 1;
    Wake();
}

void OnContinue(int) {
    ContinueNote = 1;
    Wake();
}

void OnResize(int) {
    ResizeNote = 1;
    Wake();
}

// A signal the program was started with ignored (nohup, a background
// job) stays ignored.
bool StartedIgnored(int sig) {
    struct sigaction old;
    return sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
}

void CatchEnding(int sig) {
    if (StartedIgnored(sig)) return;
    SetAction(sig, OnEndingSignal, 0, true);
}

void CatchCrash(int sig) {
    if (StartedIgnored(sig)) return;
    SetAction(sig, OnCrashSignal, 0, true);
}

bool TakeNote(std::atomic<int>& note) { return note.exchange(0) != 0; }

}  // namespace

void CatchTerminalSignals() {
    static bool caught = false;
    if (caught) return;
    caught = true;
    if (pipe2(WakePipe, O_NONBLOCK | O_CLOEXEC) != 0) WakePipe[0] = WakePipe[1] = -1;
    for (int sig : FixedEndings) CatchEnding(sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++) CatchEnding(sig);
    for (int sig : Crashes) CatchCrash(sig);
    CatchScreenSignals(true);
}

void CatchScreenSignals(bool screenHeld) {
    // Restarting calls, so a resize never fails a read or write of the scan
    // or the printer; the key wait's poll wakes all the same.
    SetAction(SIGTSTP, screenHeld ? OnStop : SIG_DFL, SA_RESTART, false);
    SetAction(SIGCONT, screenHeld ? OnContinue : SIG_DFL, SA_RESTART, false);
    SetAction(SIGWINCH, screenHeld ? OnResize : SIG_DFL, SA_RESTART, false);
    CrashArmed = screenHeld ? 1 : 0;
}

int SignalWakeFd() { return WakePipe[0]; }

void DrainSignalWake() {
    if (WakePipe[0] < 0) return;
    char buffer[64];
    while (read(WakePipe[0], buffer, sizeof buffer) > 0) {
    }
}

bool TakeStopNote() { return TakeNote(StopNote); }
bool TakeContinueNote() { return TakeNote(ContinueNote); }
bool TakeResizeNote() { return TakeNote(ResizeNote); }
bool AnyScreenNote() { return StopNote || ContinueNote || ResizeNote; }

// A shell that stops the whole job (Ctrl-Z, kill -TSTP -pgid) may see it
// stopped, take the terminal and continue it again (fg) before this
// program gets here: the terminal's give-back may even have been stopped
// by SIGTTOU and continued meanwhile. So the stop is made pending first,
// where any continue from then on discards it; a continue noted before is
// seen, and the stop is dropped; only then may it take effect.
void StopLikeTheDefault() {
    sigset_t stop, before;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    pthread_sigmask(SIG_BLOCK, &stop, &before);
    struct sigaction caught;
    sigaction(SIGTSTP, nullptr, &caught);
    SetAction(SIGTSTP, SIG_DFL, 0, false);
    raise(SIGTSTP);
    // Ignoring a signal discards it where it is pending.
    if (TakeNote(ContinueNote)) SetAction(SIGTSTP, SIG_IGN, 0, false);
    // Stopped here until continued; in an orphaned process group (no shell
    // to continue it) the kernel drops the signal instead.
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    sigaction(SIGTSTP, &caught, nullptr);
    TakeNote(ContinueNote);  // the continue that woke us
}

void KeepTerminalModesForCrash(int terminalFd) {
    CrashModesKept = 0;
    CrashFd = terminalFd;
    if (tcgetattr(terminalFd, &CrashModes) == 0) CrashModesKept = 1;
}

void PrepareCrashRestore(const std::string& cursorShapeReset) {
    CrashBytesLength = 0;
    size_t length = 0;
    // Whole sequences only: one cut short would leave the terminal inside it.
    auto add = [&](const std::string& piece) {
        if (length + piece.size() > sizeof CrashBytes) return;
        std::memcpy(CrashBytes + length, piece.data(), piece.size());
        length += piece.size();
    };
    for (const char* name : {"sgr0", "cnorm", "rmkx", "rmcup"}) {
        char* value = tigetstr(const_cast<char*>(name));
        if (value != nullptr && value != reinterpret_cast<char*>(-1)) add(value);
        if (std::strcmp(name, "sgr0") == 0) add(cursorShapeReset);
    }
    CrashBytesLength = static_cast<int>(length);
}

void SetCrashRestoreTitle(const std::string& bytes) {
    CrashTitleLength = 0;
    // A title cut short would leave the terminal inside its sequence.
    if (bytes.size() > sizeof CrashTitle) return;
    std::memcpy(CrashTitle, bytes.data(), bytes.size());
    CrashTitleLength = static_cast<int>(bytes.size());
}

void SetCrashUnlink(int dirFd, const char* name, dev_t device, ino_t ino) {
    CrashUnlinkSet = 0;
    if (name == nullptr || *name == '\0' || std::strlen(name) >= sizeof CrashUnlink) return;
    std::strcpy(CrashUnlink, name);
    CrashUnlinkDir = dirFd;
    CrashUnlinkDevice = device;
    CrashUnlinkIno = ino;
    CrashUnlinkSet = 1;
}
